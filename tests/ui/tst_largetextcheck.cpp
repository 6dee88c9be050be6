// The large-text check the gallery sheets run at a larger desktop font: it finds a text its widget
// cuts (a label held to a fixed width, a wrapped text without its lines, a check box's title, a text
// drawn past its widget), a button pressing its title against its edges, and a control outside its
// window; and it passes a form laid out by its layouts at twice the desktop font.
#include "support/LargeTextCheck.h"
#include "support/ScaledDesktopFont.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/preferences/MapboxKeySheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace tolvane;

namespace {

const QString kLongText = QStringLiteral("Include the last 15 minutes of activity");

// A hand-drawn surface that writes its text from its left edge, however wide it is.
class DrawnText : public QWidget {
public:
    explicit DrawnText(QWidget *parent) : QWidget(parent) {}
    QSize sizeHint() const override { return {120, 30}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(QPointF(4, 20), QStringLiteral("Heavy traffic near exit 29"));
    }
};

// A window of a form laid out by its layouts; `plant` adds the fault to look for.
std::unique_ptr<QWidget> form(const std::function<void(QWidget *, QVBoxLayout *)> &plant)
{
    auto window = std::make_unique<QWidget>();
    auto *rows = new QVBoxLayout(window.get());
    rows->addWidget(new QLabel(QStringLiteral("Tell me about it"), window.get()));
    auto *wrapped = new QLabel(QStringLiteral("Share anonymous usage stats and crash reports. No addresses, "
                                              "coordinates, or personal data \u2014 ever."),
                               window.get());
    wrapped->setWordWrap(true);
    rows->addWidget(wrapped);
    rows->addWidget(new QCheckBox(kLongText, window.get()));
    rows->addWidget(new QLineEdit(QStringLiteral("ann@example.com"), window.get()));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("No Thanks"), window.get()));
    buttons->addWidget(new QPushButton(QStringLiteral("Sure, Count Me In"), window.get()));
    rows->addLayout(buttons);
    if (plant)
        plant(window.get(), rows);
    window->setFixedWidth(std::max(360, window->sizeHint().width()));
    return window;
}

} // namespace

class LargeTextCheckTest : public QObject {
    Q_OBJECT
private slots:
    void findsWhatLargeTextCuts_data()
    {
        using Plant = std::function<void(QWidget *, QVBoxLayout *)>;
        QTest::addColumn<Plant>("plant");
        QTest::addColumn<QString>("fault"); // a pattern every fault found matches

        QTest::newRow("nothing planted") << Plant() << QString();
        QTest::newRow("a label held to a fixed width") << Plant([](QWidget *window, QVBoxLayout *rows) {
            auto *label = new QLabel(QStringLiteral("Leave by 7:45 to arrive on time"), window);
            label->setFixedWidth(180);
            rows->addWidget(label);
        }) << QStringLiteral("Leave by 7:45");
        QTest::newRow("a wrapped label held to a fixed height") << Plant([](QWidget *window, QVBoxLayout *rows) {
            auto *label = new QLabel(QStringLiteral("Nothing has been sent yet, and you can change your mind"), window);
            label->setWordWrap(true);
            label->setFixedSize(160, label->fontMetrics().height() + 2);
            rows->addWidget(label);
        }) << QStringLiteral("\"Nothing has|in QLabel$");
        QTest::newRow("a check box held to a fixed width") << Plant([](QWidget *window, QVBoxLayout *rows) {
            auto *box = new QCheckBox(QStringLiteral("Show the island at the top"), window);
            box->setFixedWidth(120);
            rows->addWidget(box);
        }) << QStringLiteral("Show the island at the top");
        QTest::newRow("a button without room beside its title") << Plant([](QWidget *window, QVBoxLayout *rows) {
            auto *button = new QPushButton(QStringLiteral("Reset to Defaults"), window);
            button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 4);
            rows->addWidget(button, 0, Qt::AlignLeft);
        }) << QStringLiteral("\"Reset to Defaults\"");
        QTest::newRow("a field shorter than its text") << Plant([](QWidget *window, QVBoxLayout *rows) {
            auto *field = new QLineEdit(QStringLiteral("Atlanta"), window);
            field->setFixedHeight(field->fontMetrics().height() / 2);
            rows->addWidget(field);
        }) << QStringLiteral("QLineEdit \"Atlanta\" is");
        QTest::newRow("a control outside its window") << Plant([](QWidget *window, QVBoxLayout *) {
            auto *button = new QPushButton(QStringLiteral("Done"), window);
            button->setGeometry(-30, 0, 120, 40);
        }) << QStringLiteral("QPushButton at \\(-30,0 120x40\\) lies outside its window|\"Done\"");
        QTest::newRow("a text drawn past its widget") << Plant([](QWidget *window, QVBoxLayout *rows) {
            auto *drawn = new DrawnText(window);
            drawn->setFixedWidth(120);
            rows->addWidget(drawn, 0, Qt::AlignLeft);
        }) << QStringLiteral("drawn \"Heavy traffic near exit 29\"");
    }
    void findsWhatLargeTextCuts()
    {
        using Plant = std::function<void(QWidget *, QVBoxLayout *)>;
        QFETCH(Plant, plant);
        QFETCH(QString, fault);
        // Twice the desktop's font, as a desktop set to large text hands it over.
        const test::ScaledDesktopFont large(2.0);
        const std::unique_ptr<QWidget> window = form(plant);
        const QStringList faults = test::largeTextFaults(window.get());
        if (fault.isEmpty()) {
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        } else {
            // Every fault found is the planted one (a text cut is also seen where it is drawn).
            const QRegularExpression planted(fault);
            QVERIFY2(!faults.isEmpty() && faults.filter(planted).size() == faults.size(),
                     qPrintable(QStringLiteral("looked for \"%1\" only, found:\n%2").arg(fault, faults.join(u'\n'))));
        }
    }

    // The sheets that have no review sheet of their own at a large font, at twice the desktop font.
    void sheetsStayWhole_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("access key") << QStringLiteral("key");
        QTest::newRow("diagnostics question") << QStringLiteral("consent");
    }
    void sheetsStayWhole()
    {
        QFETCH(QString, sheet);
        const test::ScaledDesktopFont large(2.0);
        QString keyInput;
        std::unique_ptr<QDialog> dialog;
        if (sheet == QLatin1String("key"))
            dialog = std::make_unique<MapboxKeySheet>(
                MapboxKeySheet::Binding{[&] { return keyInput; }, [&](const QString &text) { keyInput = text; }},
                [](const QString &) {}, [] {});
        else
            dialog = std::make_unique<DiagnosticsConsentSheet>([] {}, [] {});
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QStringList faults = test::largeTextFaults(dialog.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_MAIN(LargeTextCheckTest)
#include "tst_largetextcheck.moc"
