// The preferences window: its rules as tables, then the view wired to a view model on fakes (the
// sidebar, the first pane, the answer to the settings' re-measure request, the consent sheet and
// the look-ups when the window goes).

#include "PreferencesFixture.h"

#include "engine/CommuteViewModel.h"
#include "providers/MockTrafficProvider.h"
#include "support/ScaledDesktopFont.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/preferences/PreferencesPresenter.h"
#include "ui/preferences/PreferencesView.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::test;
using AddressKind = SettingsStore::AddressKind;
using Response = LocalHttpServer::Response;

// Lets an optional pane travel through QVariant, which is how QTest::addColumn and QFETCH carry
// table values. An empty optional stands for "nothing selected", a state no plain pane value could
// express.
Q_DECLARE_METATYPE(std::optional<SettingsPane>)

namespace {

// Keeps the order of the panes, so a comparison of two title lists checks the order of the sidebar
// as well as its contents.
QStringList titles(const QList<SettingsPane> &panes)
{
    QStringList list;
    for (const SettingsPane pane : panes)
        list << SettingsPanes::title(pane);
    return list;
}

// The developer tools' three objects, as the running program hands them over.
struct DeveloperTools {
    // Members are initialised in the order they are declared, so the mock gets its clock from the
    // fixture before the body starts the engine. The engine runs on a traffic provider made here,
    // not on the mock member that the view is given.
    explicit DeveloperTools(PreferencesFixture &f) : fixture(f), mock(f.clock)
    {
        fixture.startEngine(std::make_shared<MockTrafficProvider>(f.clock));
    }
    // The engine is one of the tools: it goes with them.
    ~DeveloperTools() { fixture.vm.reset(); }
    // Held by reference: the fixture has to outlive this struct, because the destructor still
    // reaches into it to drop the engine.
    PreferencesFixture &fixture;
    MockTrafficProvider mock;
    DevDesignOverrides overrides;
    // Plain pointers without ownership, good only while this struct lives. A view built from them
    // has to be declared after the tools, so that it is destroyed first.
    PreferencesView::DeveloperObjects objects() { return {fixture.vm.get(), &mock, &overrides}; }
};

} // namespace

// Qt Test runs each private slot as a test and calls a slot of the same name ending in _data
// first; the test then runs once for each row of that table, with QFETCH reading the row's
// columns.
class PreferencesViewTest : public QObject {
    Q_OBJECT
private slots:
    void panes_data()
    {
        QTest::addColumn<bool>("developerMode");
        QTest::addColumn<bool>("toolsPresent");
        QTest::addColumn<QStringList>("expected");
        // The order matters beyond this table: the window tests address rows by number, with
        // General at 0, Routes at 1 and Privacy at 4. The developer pane is appended, so it never
        // shifts the others.
        const QStringList five{"General", "Routes", "Schedule", "Traffic", "Privacy"};
        QTest::newRow("developer mode off") << false << true << five;
        QTest::newRow("developer mode on") << true << true << (five + QStringList{"Developer"});
        // The setting alone is not enough: both the mode and the tools are needed for the sixth
        // entry.
        QTest::newRow("developer mode on, tools missing") << true << false << five;
    }
    void panes()
    {
        QFETCH(bool, developerMode);
        QFETCH(bool, toolsPresent);
        QFETCH(QStringList, expected);
        PreferencesFacts facts;
        facts.developerModeEnabled = developerMode;
        facts.developerToolsPresent = toolsPresent;
        QCOMPARE(titles(PreferencesPresenter::panes(facts)), expected);
    }

    // Two rules share one table: the title shown for a selection, and what becomes of that
    // selection when the developer pane's availability changes.
    void selectionRules_data()
    {
        QTest::addColumn<std::optional<SettingsPane>>("selection");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("developerNowAvailable");
        QTest::addColumn<std::optional<SettingsPane>>("afterDeveloperChange");
        const std::optional<SettingsPane> none;
        // With nothing selected the detail is still headed General, yet the selection itself stays
        // empty after the change; it is not turned into an explicit General.
        QTest::newRow("nothing selected") << none << "General" << false << none;
        QTest::newRow("routes") << std::optional(SettingsPane::routes) << "Routes" << false
                                << std::optional(SettingsPane::routes);
        QTest::newRow("schedule") << std::optional(SettingsPane::schedule) << "Schedule" << true
                                  << std::optional(SettingsPane::schedule);
        QTest::newRow("traffic") << std::optional(SettingsPane::traffic) << "Traffic" << false
                                 << std::optional(SettingsPane::traffic);
        QTest::newRow("privacy") << std::optional(SettingsPane::privacy) << "Privacy" << false
                                 << std::optional(SettingsPane::privacy);
        // The one row in which the selection moves: the selected pane is the one that disappears.
        // The other panes keep their selection whether the developer pane is available (schedule)
        // or not (routes, traffic, privacy).
        QTest::newRow("developer, going away") << std::optional(SettingsPane::developer) << "Developer"
                                               << false << std::optional(SettingsPane::general);
        QTest::newRow("developer, staying") << std::optional(SettingsPane::developer) << "Developer" << true
                                            << std::optional(SettingsPane::developer);
    }
    void selectionRules()
    {
        QFETCH(std::optional<SettingsPane>, selection);
        QFETCH(QString, title);
        QFETCH(bool, developerNowAvailable);
        QFETCH(std::optional<SettingsPane>, afterDeveloperChange);
        QCOMPARE(PreferencesPresenter::detailTitle(selection), title);
        QCOMPARE(PreferencesPresenter::selectionAfterDeveloperChange(selection, developerNowAvailable),
                 afterDeveloperChange);
    }

    void firstPaneAndConsent_data()
    {
        QTest::addColumn<bool>("homeKnown");
        QTest::addColumn<bool>("workKnown");
        QTest::addColumn<bool>("consentResolved");
        // The pane is stored as a plain int and cast back for the comparison, so the table needs
        // no metatype for the enum itself.
        QTest::addColumn<int>("initial");
        QTest::addColumn<bool>("consentDue");
        QTest::newRow("first launch") << false << false << false << int(SettingsPane::routes) << false;
        QTest::newRow("work missing") << true << false << false << int(SettingsPane::routes) << false;
        QTest::newRow("home missing") << false << true << true << int(SettingsPane::routes) << false;
        QTest::newRow("both known, consent open")
            << true << true << false << int(SettingsPane::general) << true;
        QTest::newRow("both known, consent given")
            << true << true << true << int(SettingsPane::general) << false;
    }
    void firstPaneAndConsent()
    {
        QFETCH(bool, homeKnown);
        QFETCH(bool, workKnown);
        QFETCH(bool, consentResolved);
        QFETCH(int, initial);
        QFETCH(bool, consentDue);
        // The two places reach the presenter as one fact, known only if both are. "Work missing"
        // and "first launch" therefore give the same input, while "home missing" adds a resolved
        // consent and still has to open on Routes.
        const PreferencesFacts facts{homeKnown && workKnown, consentResolved, false, false};
        QCOMPARE(PreferencesPresenter::initialSelection(facts), SettingsPane(initial));
        QCOMPARE(PreferencesPresenter::consentDue(facts), consentDue);
        // Never due in a build that sends nothing.
        const PreferencesFacts withoutAnalytics{homeKnown && workKnown, consentResolved, false, false, false};
        // The row that gives this check its weight is "both known, consent open": the same facts
        // are due just above and stop being due only through the last value.
        QVERIFY(!PreferencesPresenter::consentDue(withoutAnalytics));
    }

    // A new window without both places starts on Routes; the sidebar lists the five panes and the
    // detail follows the selection; the window and the sidebar keep their sizes.
    void sidebarAndDetail()
    {
        // The fixture is declared before the view because the view works on its settings; locals
        // are destroyed in reverse order, so the view goes first.
        PreferencesFixture f;
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        view.resize(720, 560);
        view.show();
        QCOMPARE(view.selection(), SettingsPane::routes);
        QCOMPARE(view.sidebar()->count(), 5);
        QCOMPARE(view.sidebar()->currentRow(), 1);
        QCOMPARE(view.detailTitle()->text(), QStringLiteral("Routes"));
        QCOMPARE(view.sidebar()->item(4)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Privacy"));

        view.sidebar()->setFocus();
        // Down moves from row 1 to row 2, so the selection, the heading and the pane's content all
        // have to follow the keyboard from Routes to Schedule.
        QTest::keyClick(view.sidebar(), Qt::Key_Down);
        QCOMPARE(view.selection(), SettingsPane::schedule);
        QCOMPARE(view.detailTitle()->text(), QStringLiteral("Schedule"));
        QCOMPARE(view.paneContent()->objectName(), QStringLiteral("pane-schedule"));

        // A layout can impose a minimum through the size hint, and a widget can set one
        // explicitly. Taking the larger of the two in each direction checks the size that really
        // applies.
        QCOMPARE(view.minimumSizeHint().expandedTo(view.minimumSize()), QSize(720, 560));
        QCOMPARE(view.sidebar()->minimumWidth(), 190);
        QCOMPARE(view.sidebar()->maximumWidth(), 240);
        // Nearly twice the minimum width, so a sidebar that shared the extra room would pass its
        // 240 limit. The windowing system may apply a resize later, hence the wait for the width
        // before the sidebar is measured.
        view.resize(1400, 700);
        QTRY_COMPARE_WITH_TIMEOUT(view.width(), 1400, 10000);
        QVERIFY(view.sidebar()->width() <= 240);
        QVERIFY(view.sidebar()->width() >= 190);
    }

    // Every pane shows whole: the window is as wide as the pane shown needs, so with large desktop
    // text no row is cut off at the right; at the usual size it stays at its smallest width.
    void panesShowWhole_data()
    {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("desktop font") << 1.0;
        QTest::newRow("desktop font 2x") << 2.0;
    }
    void panesShowWhole()
    {
        QFETCH(double, fontScale);
        // Created before the fixture and the widgets, so everything below is built and laid out
        // under the scaled font, and kept alive to the end of the test.
        const ScaledDesktopFont font(fontScale);
        PreferencesFixture f;
        f.storeBothPlaces();
        // With a key, for the panes' widest rows (the Mapbox estimate, the key's row).
        f.settings->setMapboxKey(QStringLiteral("pk.test"), QStringLiteral("byok"));
        // In a window of its own, as the program hosts it.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Without margins the hosted view is exactly as wide as the window, which the comparison
        // of the view's width with the minimum at the end relies on.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *hosted =
            new PreferencesView(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        PreferencesView &view = *hosted;
        // The layout makes the window the view's parent, and the window deletes it. The fixture is
        // declared before the window, so the settings are still there when that happens.
        layout->addWidget(hosted);
        window.resize(PreferencesPresenter::kMinimumWidth, PreferencesPresenter::kMinimumHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const SettingsPane pane : SettingsPanes::alwaysVisible()) {
            view.select(pane);
            // Fetched again after every select, since the content follows the selection; the check
            // below holds the pointer for this pane only.
            auto *form = qobject_cast<SettingsPaneForm *>(view.paneContent());
            QVERIFY(form);
            // Neither the content nor any row in it reaches past the visible width.
            const auto overflow = [form] {
                const int shown = form->viewport()->width();
                if (form->widget()->width() > shown)
                    return QStringLiteral("content %1 wide in a view of %2").arg(form->widget()->width()).arg(shown);
                for (const QWidget *child : form->widget()->findChildren<QWidget *>()) {
                    // Asks whether the child would show if the content did, so rows hidden on
                    // purpose are skipped without depending on the state of the window around
                    // them.
                    if (!child->isVisibleTo(form->widget()))
                        continue;
                    // The right edge in the content's own coordinates, however deeply the child is
                    // nested. A child 200 wide that starts at 400 ends at 600: it fits a viewport
                    // of 600 and is reported in one of 599.
                    const int right = child->mapTo(form->widget(), QPoint(child->width(), 0)).x();
                    if (right > shown)
                        return QStringLiteral("%1 \"%2\" ends at %3 in a view of %4")
                            .arg(QString::fromLatin1(child->metaObject()->className()), child->accessibleName())
                            .arg(right)
                            .arg(shown);
                }
                return QString();
            };
            // Retried rather than compared once, because selecting a pane can lead to layout work
            // and a window resize that only finish when events are processed.
            QTRY_COMPARE(overflow(), QString());
            if (fontScale == 1.0)
                QCOMPARE(view.width(), PreferencesPresenter::kMinimumWidth);
        }
    }

    // Developer mode adds the sixth row while the tools are there; turning it off while its pane
    // is shown goes back to General.
    void developerPaneComesAndGoes()
    {
        PreferencesFixture f;
        f.storeBothPlaces();
        // Both places stored and consent settled make this window open on General, which is also
        // where the selection must return at the end.
        f.settings->setDiagnosticsConsentResolved(true);
        DeveloperTools tools(f);
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()),
                             tools.objects());
        QCOMPARE(view.selection(), SettingsPane::general);
        QCOMPARE(view.sidebarPanes().size(), 5);
        // The comparisons follow without a turn of the event loop, so the view has to rebuild its
        // sidebar within the setter's own change signal. The same holds when the mode is switched
        // off below.
        f.settings->setDeveloperModeEnabled(true);
        QCOMPARE(view.sidebarPanes().size(), 6);
        QCOMPARE(view.sidebarPanes().last(), SettingsPane::developer);
        view.sidebar()->setCurrentRow(5);
        QCOMPARE(view.selection(), SettingsPane::developer);
        QCOMPARE(view.detailTitle()->text(), QStringLiteral("Developer"));
        f.settings->setDeveloperModeEnabled(false);
        QCOMPARE(view.sidebarPanes().size(), 5);
        QCOMPARE(view.selection(), SettingsPane::general);
        QCOMPARE(view.sidebar()->currentRow(), 0);
        QCOMPARE(view.detailTitle()->text(), QStringLiteral("General"));
    }

    // Each re-measure request while the window is shown starts exactly one measurement; the other
    // kinds of change, and any change while the window is hidden, start none.
    void baselineRefetchWhileShown_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("measurements");
        // Walks over every value the enum lists, so a newly added kind of change gets a row by
        // itself and is expected to start no measurement.
        for (const SettingsChange change : EnumCases<SettingsChange>::values) {
            const bool refetch = change == SettingsChange::baselineRefetchNeeded;
            QTest::addRow("%s", qPrintable(rawValue(change))) << int(change) << true << (refetch ? 1 : 0);
        }
        QTest::newRow("re-measure while hidden") << int(SettingsChange::baselineRefetchNeeded) << false << 0;
    }
    void baselineRefetchWhileShown()
    {
        QFETCH(int, change);
        QFETCH(bool, shown);
        QFETCH(int, measurements);
        PreferencesFixture f;
        f.storeBothPlaces();
        // Keeps the consent question out of the way, as both places are known and the window is
        // shown in most rows.
        f.settings->setDiagnosticsConsentResolved(true);
        f.answerDirections(Response::json(freeFlowAnswer(600)), Response::json(freeFlowAnswer(700)));
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        if (shown)
            view.show();
        // Raises the settings' signal directly, without altering a setting, so the view's reaction
        // to this one kind of change is seen alone.
        emit f.settings->events(SettingsChange(change));
        // The fixture notes a provider key for each measurement, so the size of that list counts
        // measurements. It is read right after the signal: a measurement has to start at once.
        QCOMPARE(f.baselineProviderKeys.size(), measurements);
        QCOMPARE(view.viewModel().isFetchingBaseline(), measurements > 0);
        if (measurements) {
            QVERIFY(PreferencesFixture::settle([&] { return !view.viewModel().isFetchingBaseline(); }));
            // One measurement is two requests, one for each direction. A second measurement
            // started by mistake would show as more than two.
            QCOMPARE(f.directionsServer.requestCount(), 2);
            QCOMPARE(f.settings->baselineToWorkTime(), 600.0);
        }
    }

    // With both places known the sheet asks at once; either answer resolves consent for good.
    void consentSheetAnswers_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accept") << true;
        QTest::newRow("decline") << false;
    }
    void consentSheetAnswers()
    {
        QFETCH(bool, accept);
        PreferencesFixture f;
        f.storeBothPlaces();
        // Starts from the opposite of the answer, so the button really has to change the setting:
        // accepting goes from off to on, declining from on to off.
        f.settings->setDiagnosticsEnabled(!accept);
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        // Building the view asks nothing; the question belongs to the window's appearance.
        QVERIFY(!view.showingConsent());
        view.show();
        QVERIFY(view.showingConsent());
        QVERIFY(view.consentSheet()->isVisible());
        QCOMPARE(view.consentSheet()->windowModality(), Qt::WindowModal);

        const QString button = accept ? QStringLiteral("accept") : QStringLiteral("decline");
        // The buttons are found by object name, so these two strings have to match the names the
        // sheet gives them; findChild returns null for an unknown name.
        view.consentSheet()->findChild<QPushButton *>(button)->click();
        QVERIFY(!view.showingConsent());
        QVERIFY(f.settings->diagnosticsConsentResolved());
        QCOMPARE(f.settings->diagnosticsEnabled(), accept);

        // Repeats both occasions that raise an open question, the window appearing again and the
        // second place becoming known again. Neither may bring it back once it has been answered.
        view.hide();
        view.show();
        f.settings->setWorkCoordinate(std::nullopt);
        f.settings->setWorkCoordinate(kWork);
        QVERIFY(!view.showingConsent());
    }

    // Escape or the sheet's close button answers nothing: consent stays open, diagnostics stay as
    // they were, and the question comes again when next due (the next appearance).
    void consentSheetDismissed_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close button") << false;
    }
    void consentSheetDismissed()
    {
        QFETCH(bool, escape);
        PreferencesFixture f;
        f.storeBothPlaces();
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        view.show();
        QVERIFY(view.showingConsent());
        QVERIFY(QTest::qWaitForWindowExposed(view.consentSheet()));
        if (escape)
            QTest::keyClick(view.consentSheet(), Qt::Key_Escape);
        else
            view.consentSheet()->close();
        QVERIFY(!view.showingConsent());
        QVERIFY(!f.settings->diagnosticsConsentResolved());
        QVERIFY(f.settings->diagnosticsEnabled()); // the default, untouched

        view.hide();
        view.show();
        QVERIFY(view.showingConsent());
    }

    // A build that cannot send diagnostics never asks.
    void noConsentQuestionWithoutAnalytics()
    {
        PreferencesFixture f;
        f.storeBothPlaces();
        // Done after the fixture is set up and before the view model is created, so the model
        // never sees an analytics bundle in this test.
        ProductAnalyticsTesting::setBundle(nullptr);
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        view.show();
        QVERIFY(!view.showingConsent());
        f.settings->setWorkCoordinate(std::nullopt);
        f.settings->setWorkCoordinate(kWork);
        QVERIFY(!view.showingConsent());
        QVERIFY(!f.settings->diagnosticsConsentResolved());
    }

    // The question comes the moment the second place becomes known; a window closed under it
    // leaves consent open, and the next window asks again.
    void consentSheetWhenSecondPlaceIsKnown()
    {
        PreferencesFixture f;
        f.settings->setHomeCoordinate(kHome);
        {
            // The inner block ends this window while its sheet is still open, without any button
            // being pressed.
            PreferencesView view(*f.settings,
                                 PreferencesViewModel::create(*f.settings, nullptr, f.services()));
            view.show();
            QVERIFY(!view.showingConsent());
            f.settings->setWorkCoordinate(kWork);
            QVERIFY(view.showingConsent());
        }
        QVERIFY(!f.settings->diagnosticsConsentResolved());
        PreferencesView next(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        next.show();
        QVERIFY(next.showingConsent());
    }

    // The window going away looks up the home address, then the work address; pinned or unchanged
    // addresses are left alone.
    void closingLooksUpBothAddresses_data()
    {
        QTest::addColumn<bool>("homeEdited");
        QTest::addColumn<bool>("workPinned");
        QTest::addColumn<QStringList>("lookedUp");
        QTest::newRow("both edited") << true << false << QStringList{"home", "work"};
        QTest::newRow("work pinned") << true << true << QStringList{"home"};
        QTest::newRow("home unchanged") << false << false << QStringList{"work"};
    }
    void closingLooksUpBothAddresses()
    {
        QFETCH(bool, homeEdited);
        QFETCH(bool, workPinned);
        QFETCH(QStringList, lookedUp);
        PreferencesFixture f;
        f.storeBothPlaces();
        f.settings->setDiagnosticsConsentResolved(true);
        f.geocodingServer.setRoute("/search", Response::json(searchAnswer(kWork)));
        // On the heap, so the test can choose the moment the window goes and look at the state
        // right after it.
        auto *view = new PreferencesView(*f.settings,
                                         PreferencesViewModel::create(*f.settings, nullptr, f.services()));
        view->show();
        if (homeEdited)
            f.settings->setHomeAddress(QStringLiteral("10 Other Road"));
        // The work address is edited in every row; only the pin decides whether it is looked up.
        // The home address has no pin here, so leaving it unedited is what keeps it out.
        f.settings->setWorkAddress(QStringLiteral("20 Other Street"));
        f.settings->setWorkCoordinatePinned(workPinned);

        QStringList started;
        PreferencesViewModel *model = &view->viewModel();
        QPointer<PreferencesViewModel> alive(model);
        // The model is the context object, not the view, so the connection survives the view's
        // destruction, which is when the look-ups start. The flag also changes when a look-up
        // ends; testing that it is up records starts only.
        connect(model, &PreferencesViewModel::isGeocodingHomeChanged, model, [model, &started] {
            if (model->isGeocodingHome())
                started << QStringLiteral("home");
        });
        connect(model, &PreferencesViewModel::isGeocodingWorkChanged, model, [model, &started] {
            if (model->isGeocodingWork())
                started << QStringLiteral("work");
        });
        delete view;
        // Compared before events are processed again: the look-ups have to begin while the view is
        // being destroyed, home before work.
        QCOMPARE(started, lookedUp);
        // The look-ups finish without the window, then the model goes.
        QVERIFY(PreferencesFixture::settle([&] { return alive.isNull(); }));
        QCOMPARE(f.geocodingServer.requestCount(), int(lookedUp.size()));
    }
};

// Supplies main() and the application object. The class with Q_OBJECT lives in a .cpp file, so the
// generated moc code has to be included after it.
QTEST_MAIN(PreferencesViewTest)
#include "tst_preferencesview.moc"
