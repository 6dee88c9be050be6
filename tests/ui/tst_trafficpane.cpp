// The Traffic pane on a real settings store, engine and preferences view model over fakes (a local
// directions server, an in-memory secret store, virtual time): the rows it shows in each key and
// error state; a key saved through the sheet is stored trimmed in the secret store only, fires the
// credentials event, makes the engine rebuild its provider with it, and is shown only masked; a
// key the service refuses shows as rejected once the pane is drawn again; Remove, the typed
// baselines, "Measure Again" and the threshold sheet.

#include "PreferencesFixture.h"

#include "logging/AnalyticsEvents.h"
#include "engine/CommuteViewModel.h"
#include "settings/KeychainHelper.h"
#include "support/DiagnosticsRecorder.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsValue.h"
#include "ui/kit/ActivityIndicator.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapboxAttribution.h"
#include "ui/preferences/MapboxKeySheet.h"
#include "ui/preferences/PaneContent.h"
#include "ui/preferences/ProviderRow.h"
#include "ui/preferences/SymbolTile.h"
#include "ui/preferences/TrafficPane.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::test;
using Response = LocalHttpServer::Response;

Q_DECLARE_METATYPE(tolvane::SettingsChange)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Every message Qt's logging handled while it lives.
struct QtLogCapture {
    static inline QStringList messages;
    static inline QtMessageHandler previous = nullptr;
    QtLogCapture()
    {
        messages.clear();
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                messages << text;
                if (previous)
                    previous(type, context, text);
            });
    }
    ~QtLogCapture() { qInstallMessageHandler(previous); }
};

// The pane's world: the preferences fixture, plus the engine, whose provider is the directions
// web service on the local server made with the key in effect (recorded at each build).
struct World {
    PreferencesFixture f;
    QList<std::optional<QString>> providerKeys;

    World()
    {
        f.makeModel();
        f.startEngine(nullptr,
                      [this](const SettingsStore &settings) -> std::shared_ptr<TrafficProvider> {
                          providerKeys.append(settings.effectiveMapboxKey());
                          return std::make_shared<MapboxDirectionsProvider>(
                              settings.effectiveMapboxKey().value_or(QString()), f.http,
                              f.directionsServer.url("").toString(), f.clock);
                      },
                      {.http = &f.http});
    }
    // The engine records into this world: it goes first.
    ~World() { f.vm.reset(); }

    std::unique_ptr<TrafficPane> showPane(CommuteViewModel *commute)
    {
        auto pane = std::make_unique<TrafficPane>(*f.settings, f.model.get(), commute, &f.clock);
        pane->resize(560, 900);
        pane->show();
        return pane;
    }
};

// Every text a widget under `root` shows or holds.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const QWidget *widget : root->findChildren<QWidget *>())
        texts << widget->accessibleName() << widget->accessibleDescription();
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    for (const GlyphLabel *label : root->findChildren<GlyphLabel *>())
        texts << label->text();
    for (const QLineEdit *field : root->findChildren<QLineEdit *>())
        texts << field->text();
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        texts << button->text();
    return texts;
}

Response delayed(Response response, int ms)
{
    response.delayMs = ms;
    return response;
}

bool isMonospaced(const QWidget *widget)
{
    return QFontInfo(widget->font()).fixedPitch();
}

} // namespace

class TrafficPaneTest : public QObject {
    Q_OBJECT

private slots:
    // What the "Traffic data" section shows for each key and last error, read as the pane draws.
    void rowsInEachKeyState_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("source");
        QTest::addColumn<std::optional<QString>>("lastErrorKind");
        QTest::addColumn<bool>("mapboxActive");
        QTest::addColumn<QString>("mapboxMark"); // "" when none
        const std::optional<QString> none;
        const std::optional<QString> rejected = QStringLiteral("invalid_api_key");
        const QString check = QStringLiteral("checkmark");
        const QString reject = QStringLiteral("rejected");
        QTest::newRow("no key") << ""
                                << "none" << none << false << "";
        QTest::newRow("stored key, source none") << "pk.abcdef"
                                                 << "none" << none << false << "";
        QTest::newRow("own source, empty key") << ""
                                               << "byok" << none << false << "";
        QTest::newRow("own key") << "pk.abcdef"
                                 << "byok" << none << true << check;
        QTest::newRow("included key") << "pk.abcdef"
                                      << "bundled" << none << true << check;
        QTest::newRow("own key rejected") << "pk.abcdef"
                                          << "byok" << rejected << true << reject;
        QTest::newRow("other failure")
            << "pk.abcdef"
            << "byok" << std::optional<QString>(QStringLiteral("timeout")) << true << check;
        QTest::newRow("rejection without a key") << ""
                                                 << "none" << rejected << false << "";
    }
    void rowsInEachKeyState()
    {
        QFETCH(QString, key);
        QFETCH(QString, source);
        QFETCH(std::optional<QString>, lastErrorKind);
        QFETCH(bool, mapboxActive);
        QFETCH(QString, mapboxMark);
        World world;
        world.f.settings->setMapboxAPIKey(key);
        world.f.settings->setMapboxKeySource(source);
        world.f.vm->applyForcedState({.lastErrorKind = lastErrorKind});
        const auto pane = world.showPane(world.f.vm.get());
        ProviderRow *apple = pane->appleMapsRow();
        ProviderRow *mapbox = pane->mapboxRow();

        // Exactly one row is active: full opacity and a mark; the other is dimmed without one.
        QCOMPARE(apple->labelOpacity(), mapboxActive ? 0.75 : 1.0);
        QCOMPARE(mapbox->labelOpacity(), mapboxActive ? 1.0 : 0.75);
        QCOMPARE(mapbox->badge()->opacity(), mapbox->labelOpacity());
        QCOMPARE(apple->mark()->isVisibleTo(pane.get()), !mapboxActive);
        QCOMPARE(mapbox->mark()->isVisibleTo(pane.get()), mapboxActive);
        if (!mapboxActive)
            QCOMPARE(apple->mark()->accessibleName(), TrafficText::active);
        if (mapboxMark == QStringLiteral("checkmark")) {
            QCOMPARE(mapbox->mark()->accessibleName(), TrafficText::active);
            QCOMPARE(mapbox->mark()->text(), QString());
        } else if (mapboxMark == QStringLiteral("rejected")) {
            QCOMPARE(mapbox->mark()->text(), TrafficText::keyRejected);
            QCOMPARE(mapbox->mark()->style().textColor, Palette::orangeText().light);
        }

        QCOMPARE(apple->badge()->symbol(), QStringLiteral("map.fill"));
        QCOMPARE(mapbox->badge()->symbol(),
                 mapboxActive ? QStringLiteral("bolt.fill") : QStringLiteral("key.fill"));
        QCOMPARE(mapbox->detail()->text(), mapboxActive ? TrafficPanePresenter::maskedKey(key, source)
                                                        : TrafficText::mapboxDetailWithoutKey);
        QCOMPARE(isMonospaced(mapbox->detail()), mapboxActive);
        QVERIFY(!isMonospaced(apple->detail()));
        QCOMPARE(pane->addKeyButton()->isVisibleTo(pane.get()), !mapboxActive);
        QCOMPARE(pane->keyActionsRow()->isVisibleTo(pane.get()), mapboxActive);
        QCOMPARE(pane->attributionRow()->isVisibleTo(pane.get()), mapboxActive);
        QCOMPARE(pane->mapboxBaselineRow()->isVisibleTo(pane.get()), mapboxActive);
        QCOMPARE(pane->trafficSection()->footer(),
                 std::optional(mapboxActive ? TrafficText::footerWithKey : TrafficText::footerWithoutKey));
    }

    // Add a key through the sheet (typed with spaces around it, saved with Return); the engine
    // rebuilds its provider with it and polls, the service refuses it, and the pane, drawn again,
    // marks it rejected. The key is never shown whole, logged or written outside the secret store.
    // Then "Replace Key…" opens an empty sheet and "Remove" falls back at once.
    void keyThroughTheSheet()
    {
        DiagnosticsRecorder recorder;
        QtLogCapture qtLog;
        World world;
        world.f.storeBothPlaces();
        world.f.directionsServer.setFallback([](const LocalHttpServer::Request &) {
            return Response::json(R"({"message":"Not Authorized"})", 401);
        });
        const auto pane = world.showPane(world.f.vm.get());
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        QCOMPARE(world.providerKeys, QList<std::optional<QString>>{std::nullopt});
        QSignalSpy events(world.f.settings.get(), &SettingsStore::events);

        QTest::mouseClick(pane->addKeyButton(), Qt::LeftButton);
        QVERIFY(pane->showingKeyEditor());
        MapboxKeySheet *sheet = pane->keySheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->input()->text(), QString());
        QVERIFY(sheet->input()->hasFocus());

        const QString key = QStringLiteral("pk.eyJ1IjoidG9sdmFuZSJ9.secretpart");
        QTest::keyClicks(sheet->input(), QStringLiteral("  ") + key + QStringLiteral("  "));
        QCOMPARE(pane->keyInput(), QStringLiteral("  ") + key + QStringLiteral("  "));
        QTest::keyClick(sheet->input(), Qt::Key_Return);

        QTRY_VERIFY(!pane->showingKeyEditor());
        QCOMPARE(pane->keyInput(), QString());
        QCOMPARE(world.f.settings->mapboxAPIKey(), key);
        QCOMPARE(world.f.settings->mapboxKeySource(), QStringLiteral("byok"));
        QVERIFY(std::any_of(events.cbegin(), events.cend(), [](const QList<QVariant> &event) {
            return event.at(0).value<SettingsChange>() == SettingsChange::mapboxCredentialsChanged;
        }));

        // The engine builds a provider with the new key and asks the service with it.
        QTRY_COMPARE(world.providerKeys, (QList<std::optional<QString>>{std::nullopt, key}));
        QVERIFY(world.f.directionsServer.waitForRequests(1));
        QCOMPARE(
            world.f.directionsServer.requests().first().query.queryItemValue(QStringLiteral("access_token")),
            key);
        QTRY_COMPARE(world.f.vm->lastErrorKind(), std::optional(QStringLiteral("invalid_api_key")));

        // Drawn again (the pane selected anew), it shows the refusal; the key only masked.
        pane->hide();
        pane->show();
        QCOMPARE(pane->mapboxRow()->mark()->text(), TrafficText::keyRejected);
        QCOMPARE(pane->mapboxRow()->detail()->text(),
                 QStringLiteral("pk.e ") + QString(12, QChar(0x2022)) + QStringLiteral(" \u00b7 your key"));
        QVERIFY(!pane->keyActionsRow()->isHidden());
        QVERIFY(pane->addKeyButton()->isHidden());

        world.f.settings->flushPendingWrites(true);
        QCOMPARE(KeychainHelper::get(world.f.secrets, KeychainHelper::kMapboxAPIKey), std::optional(key));
        QFile defaultsFile(world.f.dir.path() + QStringLiteral("/defaults.plist"));
        QVERIFY(defaultsFile.open(QIODevice::ReadOnly));
        QVERIFY(!defaultsFile.readAll().contains("secretpart"));
        const auto leaks = [](const QStringList &texts) {
            return texts.filter(QStringLiteral("secretpart"));
        };
        QCOMPARE(leaks(shownTexts(pane.get())), QStringList());
        QCOMPARE(leaks(recorder.lines()), QStringList());
        QCOMPARE(leaks(qtLog.messages), QStringList());
        for (const DiagnosticsRecorder::Breadcrumb &crumb : recorder.breadcrumbs) {
            for (const QVariant &value : crumb.data)
                QVERIFY2(!value.toString().contains(QStringLiteral("secretpart")), qPrintable(crumb.message));
        }
        QVERIFY(recorder.eventNames().contains(QStringLiteral("byok_key_saved")));
        QVERIFY(!recorder.eventNames().contains(AnalyticsEvent::byokInputAbandoned));

        // "Replace Key…" opens the sheet empty, never with the stored key; Escape cancels.
        QTest::mouseClick(pane->replaceKeyButton(), Qt::LeftButton);
        QVERIFY(pane->showingKeyEditor());
        QVERIFY(QTest::qWaitForWindowExposed(pane->keySheet()));
        QCOMPARE(pane->keySheet()->input()->text(), QString());
        QTest::keyClick(pane->keySheet()->input(), Qt::Key_Escape);
        QTRY_VERIFY(!pane->showingKeyEditor());
        QCOMPARE(world.f.settings->mapboxAPIKey(), key);

        // "Remove" at once: back to the built-in directions, the key gone from the secret store.
        QTest::mouseClick(pane->removeKeyButton(), Qt::LeftButton);
        QCOMPARE(world.f.settings->mapboxAPIKey(), QString());
        QCOMPARE(world.f.settings->mapboxKeySource(), QStringLiteral("none"));
        QTRY_COMPARE(world.providerKeys, (QList<std::optional<QString>>{std::nullopt, key, std::nullopt}));
        pane->flush();
        QVERIFY(pane->appleMapsRow()->mark()->isVisibleTo(pane.get()));
        QVERIFY(!pane->mapboxRow()->mark()->isVisibleTo(pane.get()));
        QVERIFY(pane->keyActionsRow()->isHidden());
        QVERIFY(pane->attributionRow()->isHidden());
        QCOMPARE(pane->trafficSection()->footer(), std::optional(TrafficText::footerWithoutKey));
        world.f.settings->flushPendingWrites(true);
        QCOMPARE(KeychainHelper::get(world.f.secrets, KeychainHelper::kMapboxAPIKey).value_or(QString()),
                 QString());
    }

    // Typed text that was cancelled is reported once and cleared; the next sheet opens empty.
    void cancelledInputIsClearedOnce()
    {
        DiagnosticsRecorder recorder;
        World world;
        const auto pane = world.showPane(nullptr);
        QTest::mouseClick(pane->addKeyButton(), Qt::LeftButton);
        QTest::keyClicks(pane->keySheet()->input(), QStringLiteral("pk.half"));
        QTest::mouseClick(pane->keySheet()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!pane->showingKeyEditor());
        QCOMPARE(pane->keyInput(), QString());
        QCOMPARE(recorder.eventNames().count(AnalyticsEvent::byokInputAbandoned), 1);
        QCOMPARE(world.f.settings->mapboxAPIKey(), QString());
    }

    // The pane reads the engine's error kind when drawn, not when it changes; without an engine
    // there is no rejected mark.
    void rejectionIsReadWhenDrawn()
    {
        World world;
        world.f.settings->setMapboxKey(QStringLiteral("pk.abcdef"), QStringLiteral("byok"));
        world.f.vm->applyForcedState({.lastErrorKind = QStringLiteral("invalid_api_key")});
        const auto pane = world.showPane(world.f.vm.get());
        QCOMPARE(pane->mapboxRow()->mark()->text(), TrafficText::keyRejected);
        pane->flush();

        world.f.vm->applyForcedState({.lastErrorKind = std::optional<QString>()});
        QTest::qWait(20);
        QCOMPARE(pane->mapboxRow()->mark()->text(), TrafficText::keyRejected);
        pane->hide();
        pane->show();
        QCOMPARE(pane->mapboxRow()->mark()->text(), QString());
        QCOMPARE(pane->mapboxRow()->mark()->accessibleName(), TrafficText::active);

        world.f.vm->applyForcedState({.lastErrorKind = QStringLiteral("invalid_api_key")});
        const auto without = world.showPane(nullptr);
        QCOMPARE(without->mapboxRow()->mark()->text(), QString());
        QCOMPARE(without->mapboxRow()->mark()->accessibleName(), TrafficText::active);
    }

    // The preferences window makes the Traffic pane for its entry, before placing it in the window;
    // once placed, the pane and its parts (the credit strip too) follow the window's scheme.
    void madeForItsEntryFollowsTheWindowScheme()
    {
        World world;
        world.f.settings->setMapboxKey(QStringLiteral("pk.abcdef"), QStringLiteral("byok"));
        QWidget *content = makePaneContent(SettingsPane::traffic,
                                           PaneServices{*world.f.settings, *world.f.model, world.f.vm.get()});
        QVERIFY(qobject_cast<TrafficPane *>(content));
        QCOMPARE(content->objectName(), QStringLiteral("pane-traffic"));
        QCOMPARE(content->accessibleName(), QStringLiteral("Traffic"));

        QWidget window;
        auto *environment = new ViewEnvironment();
        environment->setColorScheme(ColorScheme::dark);
        ViewEnvironment::install(&window, environment);
        content->setParent(&window);
        content->resize(560, 800);
        window.resize(560, 800);
        window.show();
        auto *pane = static_cast<TrafficPane *>(content);
        auto *attribution = pane->findChild<MapboxAttribution *>();
        const auto credit = [](ColorScheme scheme) {
            return presentMapboxAttribution(16, MapboxAttributionScale::standard, scheme).textColor;
        };
        QCOMPARE(pane->colorScheme(), ColorScheme::dark);
        QCOMPARE(attribution->model().textColor, credit(ColorScheme::dark));
        environment->setColorScheme(ColorScheme::light);
        QTRY_COMPARE(pane->colorScheme(), ColorScheme::light);
        QCOMPARE(attribution->model().textColor, credit(ColorScheme::light));
    }

    void typedBaselines()
    {
        World world;
        const auto pane = world.showPane(world.f.vm.get());
        QVERIFY(pane->toWorkRow()->isHidden());
        QVERIFY(!pane->currentlyRow()->isHidden());
        QVERIFY(pane->mapboxBaselineRow()->isHidden());

        QTest::mouseClick(pane->baselineSourcePicker()->segment(1), Qt::LeftButton);
        QCOMPARE(world.f.settings->baselineSource(), BaselineSource::manual);
        pane->flush();
        QVERIFY(!pane->toWorkRow()->isHidden());
        QVERIFY(!pane->toHomeRow()->isHidden());
        QVERIFY(pane->currentlyRow()->isHidden());
        QCOMPARE(pane->toWorkField()->placeholderText(), TrafficText::noMinutes);
        QCOMPARE(pane->toWorkField()->palette().color(QPalette::PlaceholderText),
                 Palette::secondaryLabel().light);

        pane->toWorkField()->setFocus();
        QTest::keyClicks(pane->toWorkField(), QStringLiteral("45"));
        QTest::keyClick(pane->toWorkField(), Qt::Key_Return);
        QCOMPARE(world.f.settings->baselineToWorkTime(), std::optional(2700.0));
        QCOMPARE(world.f.settings->baselineFetchedAt(), std::optional(world.f.clock.now()));

        pane->toWorkField()->setText(QStringLiteral("soon"));
        QTest::keyClick(pane->toWorkField(), Qt::Key_Return);
        QCOMPARE(world.f.settings->baselineToWorkTime(), std::optional(2700.0));
        QCOMPARE(pane->toWorkField()->text(), QStringLiteral("45"));

        pane->toWorkField()->clear();
        QTest::keyClick(pane->toWorkField(), Qt::Key_Return);
        QCOMPARE(world.f.settings->baselineToWorkTime(), std::nullopt);

        // The threshold hints follow the stored baseline.
        world.f.settings->setBaselineToHomeTime(2400.0);
        pane->flush();
        QCOMPARE(pane->toHomeField()->text(), QStringLiteral("40"));
        QCOMPARE(pane->sluggishValue()->detail(),
                 std::optional(QStringLiteral("+8 min on your 40-min drive")));
        QCOMPARE(pane->heavyValue()->detail(), std::optional(QStringLiteral("+20 min on your 40-min drive")));
    }

    // "Measure Again" runs the window's measurement: the button waits with a spinner, then the
    // summary shows the new values; a refused key shows the view model's message instead.
    void measureAgain()
    {
        World world;
        world.f.storeBothPlaces();
        world.f.answerDirections(delayed(Response::json(freeFlowAnswer(2400)), 150),
                                 delayed(Response::json(freeFlowAnswer(2700)), 150));
        const auto pane = world.showPane(world.f.vm.get());
        QVERIFY(pane->measureButton()->isEnabled());
        QTest::mouseClick(pane->measureButton(), Qt::LeftButton);
        pane->flush();
        QVERIFY(!pane->measureButton()->isEnabled());
        QVERIFY(pane->findChild<ActivityIndicator *>()->isVisibleTo(pane.get()));
        QVERIFY(PreferencesFixture::settle([&] { return !world.f.model->isFetchingBaseline(); }));
        pane->flush();
        QVERIFY(pane->measureButton()->isEnabled());
        QCOMPARE(pane->measureButton()->text(), TrafficText::measureAgain);
        QCOMPARE(pane->baselineValue()->text(), QStringLiteral("40 min to work \u00b7 45 min to home"));

        world.f.answerDirections(Response::json("{}", 401), Response::json("{}", 401));
        QTest::mouseClick(pane->measureButton(), Qt::LeftButton);
        QVERIFY(PreferencesFixture::settle([&] { return !world.f.model->isFetchingBaseline(); }));
        pane->flush();
        QVERIFY(pane->baselineError()->isVisibleTo(pane.get()));
        QVERIFY(!pane->baselineValue()->isVisibleTo(pane.get()));
        QCOMPARE(pane->baselineError()->text(), world.f.model->baselineFetchError().value_or(QString()));
    }

    void adjustThresholdsOpensTheSheet()
    {
        World world;
        const auto pane = world.showPane(world.f.vm.get());
        QTest::mouseClick(pane->adjustThresholdsButton(), Qt::LeftButton);
        QVERIFY(pane->showingThresholds());
        QVERIFY(QTest::qWaitForWindowExposed(pane->thresholdSheet()));
        world.f.settings->setMoodRedRatio(2.0);
        // "Done" keeps what is stored.
        qobject_cast<QDialog *>(pane->thresholdSheet())->accept();
        QTRY_VERIFY(!pane->showingThresholds());
        pane->flush();
        QCOMPARE(pane->heavyValue()->text(), QStringLiteral("2.00\u00d7"));
    }
};

QTEST_MAIN(TrafficPaneTest)
#include "tst_trafficpane.moc"
