// The one X selection watch both programs use (the tray item for the XEmbed tray, the widget for the
// compositor), on a real X display: a manager that takes a selection and announces itself, changes a
// property of its window and goes is followed through each step. Label "xvfb" in CTest.
#include "support/XvfbTestMain.h"
#include "ui/kit/XSelectionWatch.h"

#include <QSignalSpy>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

using namespace tolvane;

namespace {

const QByteArray kSelectionPrefix = "_TOLVANE_TEST_MANAGER_S";

xcb_atom_t atomOf(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// Another client of the display that owns a manager selection as the ICCCM has managers do: it takes
// the selection and tells the root window's listeners with a "MANAGER" message. Its window goes when
// it goes.
class FakeManager {
public:
    FakeManager()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t root = screens.data->root;
        window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection =
            atomOf(m_connection, kSelectionPrefix + QByteArray::number(screenNumber));
        xcb_set_selection_owner(m_connection, window, selection, XCB_CURRENT_TIME);

        xcb_client_message_event_t notice{};
        notice.response_type = XCB_CLIENT_MESSAGE;
        notice.format = 32;
        notice.window = root;
        notice.type = atomOf(m_connection, "MANAGER");
        notice.data.data32[0] = XCB_CURRENT_TIME;
        notice.data.data32[1] = selection;
        notice.data.data32[2] = window;
        xcb_send_event(m_connection, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&notice));
        xcb_flush(m_connection);
    }
    ~FakeManager() { xcb_disconnect(m_connection); }
    FakeManager(const FakeManager &) = delete;
    FakeManager &operator=(const FakeManager &) = delete;

    void setProperty(const QByteArray &name, std::uint32_t value)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atomOf(m_connection, name),
                            XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(m_connection);
    }

    xcb_window_t window = XCB_WINDOW_NONE;

private:
    xcb_connection_t *m_connection = nullptr;
};

} // namespace

class XvfbSelectionWatchTest : public QObject {
    Q_OBJECT
private slots:
    void followsAManagerThatComesChangesAndGoes()
    {
        XSelectionWatch watch(kSelectionPrefix, XSelectionWatch::kOwnerPropertyChanges);
        QVERIFY(watch.isOnX11());
        QVERIFY(watch.hasSelection());
        QCOMPARE(watch.owner(), 0u);
        QSignalSpy owners(&watch, &XSelectionWatch::ownerChanged);
        QSignalSpy properties(&watch, &XSelectionWatch::ownerPropertyChanged);
        {
            FakeManager manager;
            QTRY_COMPARE_WITH_TIMEOUT(watch.owner(), manager.window, 10000);
            QCOMPARE(owners.size(), 1);

            manager.setProperty("_TOLVANE_TEST_COLORS", 7);
            const std::uint32_t colors = watch.internAtom("_TOLVANE_TEST_COLORS");
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(properties.cbegin(), properties.cend(),
                                                 [colors](const QList<QVariant> &signal) {
                                                     return signal.at(0).toUInt() == colors;
                                                 }),
                                     10000);
        }
        // The manager's window went with its connection: nobody owns the selection now.
        QTRY_COMPARE_WITH_TIMEOUT(watch.owner(), 0u, 10000);
        QCOMPARE(owners.size(), 2);
    }

    // Two watches of one selection (the tray item's and another's) see the same owner.
    void watchesOfOneSelectionAgree()
    {
        XSelectionWatch first(kSelectionPrefix);
        FakeManager manager;
        QTRY_COMPARE_WITH_TIMEOUT(first.owner(), manager.window, 10000);
        XSelectionWatch second(kSelectionPrefix);
        QCOMPARE(second.owner(), manager.window);
    }
};

int main(int argc, char **argv)
{
    return test::runOnXvfb<XvfbSelectionWatchTest>(argc, argv);
}

#include "tst_xvfbselectionwatch.moc"
