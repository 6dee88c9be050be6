// The flow layout: the arrangement rule over item sizes, and the layout placing real widgets,
// wrapping the quick-preset buttons in a narrow preferences pane instead of clipping them.
#include "providers/MockTrafficProvider.h"
#include "ui/devtools/QuickPresetsSection.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/ViewEnvironment.h"

#include <QPushButton>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;

using Sizes = QList<QSize>;
using Points = QList<QPoint>;
// Tests the flow layout from arithmetic up to a live pane. The table rows feed sizes to the static
// arrange() and compare offsets and total size without any widget. Another test gives a FlowLayout
// fixed-size blocks and checks the same numbers as widget geometry, and the last shows the preset
// section at two pane widths and checks that its buttons wrap only in the narrow one.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A widget of a fixed preferred size.
class Block : public QWidget {
public:
    explicit Block(QSize size, QWidget *parent = nullptr) : QWidget(parent), m_size(size) {}
    // The fixed hint makes the expected geometry independent of fonts and style.
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

Sizes six(int width, int height = 24)
{
    return Sizes(6, QSize(width, height));
}

} // namespace

class FlowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // All rows use a spacing of 6, both between items and between rows. An empty width means no
    // limit, and the resulting size is what the items take up, not what was offered.
    void arrangement_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<std::optional<int>>("width");
        QTest::addColumn<Points>("offsets");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("centreRows");

        // Right edges at 110, 226, 342; a fourth would end at 458.
        QTest::newRow("six in 400: three rows of three")
            << six(110) << std::optional(400)
            << Points{{0, 0}, {116, 0}, {232, 0}, {0, 30}, {116, 30}, {232, 30}} << QSize(342, 54) << false;
        // Five steps of 110 + 6 put the last item at 580, and it ends at 690.
        QTest::newRow("six unbounded: one row")
            << six(110) << std::optional<int>()
            << Points{{0, 0}, {116, 0}, {232, 0}, {348, 0}, {464, 0}, {580, 0}} << QSize(690, 24) << false;
        // The first item of a row is placed even when it does not fit, and the size reports the
        // real 300.
        QTest::newRow("one wider than offered sticks out")
            << Sizes{{300, 20}} << std::optional(100) << Points{{0, 0}} << QSize(300, 20) << false;
        // Zero is a real width, unlike the empty optional. Rows start at 0, then 10 + 6 = 16, then
        // 16 + 20 + 6 = 42.
        QTest::newRow("width 0: each on its own row")
            << Sizes{{50, 10}, {80, 20}, {30, 15}} << std::optional(0) << Points{{0, 0}, {0, 16}, {0, 42}}
            << QSize(80, 10 + 6 + 20 + 6 + 15) << false;
        // 100 + 6 + 94 is exactly 200, so the limit is inclusive.
        QTest::newRow("ending exactly at the width stays")
            << Sizes{{100, 10}, {94, 10}} << std::optional(200) << Points{{0, 0}, {106, 0}} << QSize(200, 10)
            << false;
        // 100 + 6 + 95 is 201, so the second item moves down to 10 + 6 = 16.
        QTest::newRow("one point over wraps") << Sizes{{100, 10}, {95, 10}} << std::optional(200)
                                              << Points{{0, 0}, {0, 16}} << QSize(100, 26) << false;
        // Two items end at 86 and a third would end at 132. The next row starts below the tallest
        // item, at 30 + 6 = 36.
        QTest::newRow("row as high as its tallest, tops aligned")
            << Sizes{{40, 20}, {40, 30}, {40, 10}} << std::optional(90) << Points{{0, 0}, {46, 0}, {0, 36}}
            << QSize(86, 46) << false;
        // The rows are 106 and 120 wide, so the result is 120 and not the offered 130.
        QTest::newRow("widest row decides the width")
            << Sizes{{50, 10}, {50, 10}, {120, 10}} << std::optional(130) << Points{{0, 0}, {56, 0}, {0, 16}}
            << QSize(120, 26) << false;
        // In the first row the 20 high item sits (30 - 20) / 2 = 5 down. The second row starts at
        // 36 and is 12 high, so its 10 high item sits at 37.
        QTest::newRow("centred: lower items in the middle of their row, each row on its own")
            << Sizes{{40, 20}, {40, 30}, {40, 10}, {40, 12}} << std::optional(90)
            << Points{{0, 5}, {46, 0}, {0, 37}, {46, 36}} << QSize(86, 48) << true;
        // Without items no spacing is counted either.
        QTest::newRow("nothing") << Sizes{} << std::optional(100) << Points{} << QSize(0, 0) << false;
    }

    void arrangement()
    {
        QFETCH(Sizes, sizes);
        QFETCH(std::optional<int>, width);
        QFETCH(Points, offsets);
        QFETCH(QSize, size);
        QFETCH(bool, centreRows);
        const FlowLayout::Arrangement arranged = FlowLayout::arrange(sizes, 6, width, centreRows);
        QCOMPARE(arranged.offsets, offsets);
        QCOMPARE(arranged.size, size);
    }

    void placesWidgetsAtTheirPreferredSizes()
    {
        QWidget container;
        auto *flow = new FlowLayout(6, &container);
        QList<Block *> blocks;
        for (const QSize &size : six(110)) {
            blocks.append(new Block(size));
            flow->addWidget(blocks.last());
            // A hidden widget among them takes no place.
            if (blocks.size() == 2) {
                // Large enough to upset every size checked below if it were counted.
                auto *hidden = new Block(QSize(500, 500));
                flow->addWidget(hidden);
                hidden->hide();
            }
        }

        QVERIFY(flow->hasHeightForWidth());
        // Three blocks fit in each row, so the height is 24 + 6 + 24.
        QCOMPARE(flow->heightForWidth(400), 54);
        QCOMPARE(flow->sizeHint(), QSize(690, 24));
        // The minimum is as wide as one block, which lets the pane shrink until the blocks stand
        // in a single column.
        QCOMPARE(flow->minimumSize(), QSize(110, 24));

        // The origin is not zero, so the offsets must be added to it: 10 + 232 = 242 across and 20
        // + 30 = 50 down.
        flow->setGeometry(QRect(10, 20, 400, 54));
        QCOMPARE(blocks[0]->geometry(), QRect(10, 20, 110, 24));
        QCOMPARE(blocks[2]->geometry(), QRect(242, 20, 110, 24));
        QCOMPARE(blocks[3]->geometry(), QRect(10, 50, 110, 24));
        QCOMPARE(blocks[5]->geometry(), QRect(242, 50, 110, 24));
    }

    void presetsWrapInANarrowPane_data()
    {
        QTest::addColumn<int>("paneWidth");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("wide") << 1400 << false;
        QTest::newRow("narrow") << 360 << true;
    }

    void presetsWrapInANarrowPane()
    {
        QFETCH(int, paneWidth);
        QFETCH(bool, wraps);
        // Declared before the window, so it outlives the section that uses it.
        MockTrafficProvider mock;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *form = new SettingsPaneForm;
        auto *section = new QuickPresetsSection(mock, {});
        form->addSection(section);
        layout->addWidget(form);
        window.resize(paneWidth, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();

        // A button's geometry is relative to its parent, so the bounds have to come from that
        // parent.
        const QWidget *row = section->buttons().first()->parentWidget();
        QSet<int> rowTops;
        QRect previous;
        for (const QPushButton *button : section->buttons()) {
            const QRect geometry = button->geometry();
            // Each button whole and inside its row: nothing is squeezed or clipped.
            QCOMPARE(geometry.size(), button->sizeHint());
            // QRect::right() is left + width - 1, so a button that just touches the row's edge
            // still passes.
            QVERIFY2(geometry.right() < row->width(), qPrintable(button->text()));
            QVERIFY(geometry.bottom() < row->height());
            // The first comparison is with an empty rectangle, which intersects nothing.
            QVERIFY(!geometry.intersects(previous));
            previous = geometry;
            rowTops.insert(geometry.top());
        }
        // Each distinct top stands for a row, so more than one means the buttons wrapped.
        QCOMPARE(rowTops.size() > 1, wraps);
        // The row is as high as the wrapped buttons.
        QVERIFY(row->height() >= section->flow()->heightForWidth(row->width()));
    }
};

QTEST_MAIN(FlowLayoutTest)
#include "tst_flowlayout.moc"
