// Review sheet of the Traffic pane in both colour schemes: without a key; with the user's key and
// measured baselines; with a rejected key and typed baselines (one left empty); with an included
// key while a measurement runs; after a failed measurement.

#include "PreferencesFixture.h"

#include "engine/CommuteViewModel.h"
#include "support/GallerySheet.h"
#include "support/ScaledDesktopFont.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/TrafficPane.h"

#include <QLayout>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::test;
using Response = LocalHttpServer::Response;

namespace {

// The detail column of the smallest Settings window.
constexpr int kWidth = 480;

struct State {
    QString caption;
    QString key;
    QString source = QStringLiteral("byok");
    bool rejected = false;
    BaselineSource baselineSource = BaselineSource::auto_;
    bool measured = false;
    bool placesKnown = true;
    // A measurement started before the shot: the service answers nothing, or refuses.
    enum class Measurement { none, running, failed } measurement = Measurement::none;
};

// One state in one scheme, captioned with `note` after the state's own caption.
void addState(GallerySheet &sheet, const State &state, ColorScheme scheme, const QString &note = QString())
{
    PreferencesFixture f(QDateTime(QDate(2026, 12, 15), QTime(17, 0), Qt::UTC));
    PreferencesViewModel &preferences = f.makeModel(false);
    f.startEngine(nullptr,
                  [&f](const SettingsStore &settings) {
                      return std::make_shared<MapboxDirectionsProvider>(
                          settings.effectiveMapboxKey().value_or(QString()), f.http,
                          f.directionsServer.url("").toString(), f.clock);
                  },
                  {.http = &f.http});
    CommuteViewModel &engine = *f.vm;
    if (state.placesKnown)
        f.storeBothPlaces();
    if (!state.key.isEmpty()) {
        f.settings->setMapboxAPIKey(state.key);
        f.settings->setMapboxKeySource(state.source);
    }
    f.settings->setBaselineSource(state.baselineSource);
    if (state.measured) {
        f.settings->setBaselineToWorkTime(2400.0);
        // A typed row left empty shows its "--".
        if (state.baselineSource == BaselineSource::auto_)
            f.settings->setBaselineToHomeTime(4500.0);
        f.settings->setBaselineFetchedAt(f.clock.now());
    }
    if (state.rejected)
        engine.applyForcedState({.lastErrorKind = QStringLiteral("invalid_api_key")});
    if (state.measurement != State::Measurement::none) {
        Response answer;
        if (state.measurement == State::Measurement::running)
            answer.stall = true;
        else
            answer = Response::json("{}", 503);
        f.answerDirections(answer, answer);
        preferences.fetchBaseline();
        if (state.measurement == State::Measurement::failed)
            QVERIFY(PreferencesFixture::settle([&] { return !preferences.isFetchingBaseline(); }));
    }

    TrafficPane pane(*f.settings, &preferences, &engine, &f.clock);
    auto *environment = new ViewEnvironment();
    environment->setColorScheme(scheme);
    ViewEnvironment::install(&pane, environment);
    pane.setPalette(formPalette(scheme));
    // As wide as the settings window makes it: at least what its content needs.
    int width = std::max(kWidth, pane.minimumSizeHint().width());
    pane.resize(width, 1400);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.flush();
    QCoreApplication::processEvents();
    pane.widget()->layout()->activate();
    // Just tall enough for every section. The form's least height counts its footers
    // wrapped at their narrowest, so the scroll bar is left out of the shot.
    pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its rows as they now read (a measurement's times, a failure) may ask for more.
    width = std::max(kWidth, pane.minimumSizeHint().width());
    pane.resize(width, 1400);
    QCoreApplication::processEvents();
    pane.widget()->layout()->activate();
    int contentHeight = 0;
    for (const QWidget *section :
         pane.widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        contentHeight = std::max(contentHeight, section->geometry().bottom() + 1);
    contentHeight += pane.widget()->layout()->contentsMargins().bottom();
    pane.resize(width, contentHeight + 2 * pane.frameWidth());
    QCoreApplication::processEvents();
    if (QWidget *focused = pane.focusWidget())
        focused->clearFocus();
    sheet.add(QStringLiteral("%1%2 (%3)")
                  .arg(state.caption, note,
                       scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")),
              &pane);
}

} // namespace

class TrafficPaneGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void trafficPaneGallery()
    {
        const QString key = QStringLiteral("pk.eyJ1IjoiZ2FsbGVyeSJ9.x");
        const QList<State> states{
            {QStringLiteral("No key"), QString(), QStringLiteral("none"), false, BaselineSource::auto_, false,
             false},
            {QStringLiteral("Own key, measured"), key, QStringLiteral("byok"), false, BaselineSource::auto_,
             true},
            {QStringLiteral("Key rejected, typed baselines"), key, QStringLiteral("byok"), true,
             BaselineSource::manual, true},
            {QStringLiteral("Included key, measuring"), key, QStringLiteral("bundled"), false,
             BaselineSource::auto_, true, true, State::Measurement::running},
            {QStringLiteral("No key, measurement failed"), QString(), QStringLiteral("none"), false,
             BaselineSource::auto_, false, true, State::Measurement::failed},
        };
        GallerySheet sheet(QStringLiteral("traffic-pane"), 2);
        for (const State &state : states) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                addState(sheet, state, scheme);
            }
        }
        {
            // Large text on the desktop: the fields and buttons grow with it.
            const ScaledDesktopFont large(2.0);
            for (const qsizetype index : {2, 3}) {
                for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                    addState(sheet, states.at(index), scheme, QStringLiteral(", desktop font 2\u00d7"));
            }
        }
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(TrafficPaneGalleryTest)
#include "tst_trafficpanegallery.moc"
