// Review sheet of the placed widget as the program draws it: each family in each state, both
// colour schemes, as `--render-png` writes it. The sheet shows the surfaces themselves, so every
// text on them is measured against the pixels around it.
#include "support/GallerySheet.h"
#include "widget/CommuteWidget.h"
#include "widget/CommuteWidgetPreviewData.h"
#include "widget/WidgetRender.h"
#include "widget/WidgetSurface.h"

#include "ui/kit/ViewEnvironment.h"

#include <QtTest>

using namespace tolvane;
using State = CommuteWidgetState;

class WidgetProgramGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void sheet()
    {
        const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        // A window whose first sample has not come: no times of any route yet.
        CommuteWindowRecord waiting = record;
        waiting.samples.clear();
        waiting.alternates.clear();
        waiting.incidents.clear();
        const QDateTime now = CommuteWidgetPreviewData::windowStart().addSecs(1800);
        const QList<std::pair<QString, State>> states{
            {QStringLiteral("live"), State::live(record, false)},
            {QStringLiteral("stale"), State::live(record, true)},
            {QStringLiteral("awaiting"), State::awaitingFirstSample(waiting)},
            {QStringLiteral("between windows"), State::offWindow(record.window, record)},
            {QStringLiteral("not configured"), State::notConfigured()},
        };
        GallerySheet sheet(QStringLiteral("widget-program"), 3);
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            const QString schemeName =
                scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const auto &[name, state] : states) {
                for (const WidgetFamily family : CommuteWidget::configuration().supportedFamilies) {
                    const QImage image = renderCommuteWidget(family, {now, state}, scheme);
                    QCOMPARE(image.size(), (widgetFamilySize(family) * 2).toSize());
                    // The surface `renderCommuteWidget` draws, as a widget.
                    WidgetSurface surface(family, {now, state});
                    auto *environment = new ViewEnvironment(nullptr, &surface);
                    environment->setColorScheme(scheme);
                    ViewEnvironment::install(&surface, environment);
                    surface.rootView()->refresh();
                    sheet.add(QStringLiteral("%1, %2, %3").arg(widgetFamilyName(family), name, schemeName),
                              &surface, kWidgetRenderScale);
                }
            }
        }
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(WidgetProgramGalleryTest)
#include "tst_widgetprogramgallery.moc"
