/*
 * Wires a real feedback form to a local server, so that a test can press its buttons and then read
 * what was posted. The constructor builds from the bottom up: stores, server, bundle, delivery,
 * form. The bundle carries the server's address and is registered outside the fixture until the
 * destructor takes it back, so two fixtures should not overlap.
 */
#pragma once

#include "diagnostics/FeedbackDelivery.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/BundleInfo.h"
#include "settings/SettingsStore.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/ProductAnalyticsTesting.h"
#include "ui/feedback/FeedbackForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace tolvane::test {

// A feedback form on a settings store of its own, posting to a local server (diagnostics off, so
// the direct post), with a fake clock and a fixed recent log; dismissals are counted.
struct FeedbackFormFixture {
    explicit FeedbackFormFixture(int status, int delayMs = 0)
    {
        qputenv("TOLVANE_CONTAINER_DIR", dir.filePath("container").toUtf8());
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.plist"));
        settings = std::make_unique<SettingsStore>(*defaults, clock);
        server.start();
        LocalHttpServer::Response response = LocalHttpServer::Response::text("", status);
        response.delayMs = delayMs;
        server.setRoute("/batch", response);
        // Filled in only once the server has started, because it takes the server's address.
        bundle = BundleInfo(QVariantMap{{BundleInfo::kAnalyticsAPIKeyKey, "phc_key"},
                                        {BundleInfo::kAnalyticsHostKey, server.url().toString()}});
        ProductAnalyticsTesting::setBundle(&bundle);
        delivery = std::make_unique<FeedbackDelivery>(http, clock);
        formWidget = std::make_unique<FeedbackForm>(*settings, *delivery, clock);
        formWidget->setRecentLogSource([] { return QStringLiteral("recent lines"); });
        formWidget->setDismissAction([this] { ++dismissals; });
    }
    // Runs before the members go, so no pointer to `bundle` is left behind.
    ~FeedbackFormFixture() { ProductAnalyticsTesting::setBundle(nullptr); }

    FeedbackForm &form() { return *formWidget; }
    // form(), button() and the like must not be used after this, as they dereference the pointer
    // unchecked.
    void destroyForm() { formWidget.reset(); }
    QPushButton *button(const QString &text)
    {
        // The whole text must match, including any & that marks a shortcut; the first match wins.
        for (QPushButton *candidate : formWidget->findChildren<QPushButton *>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    QJsonObject postedProperties() const
    {
        // Needs at least one recorded request. Only the first entry of the last one's batch is
        // read.
        return QJsonDocument::fromJson(server.requests().last().body)
            .object()["batch"]
            .toArray()
            .first()
            .toObject()["properties"]
            .toObject();
    }

    // Members are destroyed in reverse order, so the form goes before the delivery, settings and
    // clock it was given, and the folder goes last.
    QTemporaryDir dir;
    test::FakeClock clock;
    DiagnosticsRecorder recorder{true};
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsStore> settings;
    LocalHttpServer server;
    HttpClient http;
    BundleInfo bundle{QVariantMap()};
    std::unique_ptr<FeedbackDelivery> delivery;
    std::unique_ptr<FeedbackForm> formWidget;
    int dismissals = 0;
};

} // namespace tolvane::test
