#pragma once

#include "platform/system/PositionSource.h"

namespace tolvane::test {

// A position source the test drives: it counts requests and delivers what the test says.
class FakePositionSource : public PositionSource {
    Q_OBJECT
public:
    using PositionSource::PositionSource;

    int authorizationStatus() const override { return m_status; }
    bool isServiceAvailable() const override { return m_serviceAvailable; }
    void requestAuthorization() override
    {
        ++authorizationRequests;
        if (grantOnRequest)
            setStatus(LocationAuthorization::authorizedAlways);
    }
    void requestLocation() override { ++locationRequests; }
    void prepare() override { ++preparations; }

    // Changes the status and tells listeners (also when unchanged, as the platform may).
    void setStatus(int status)
    {
        m_status = status;
        emit authorizationChanged();
    }
    void setServiceAvailable(bool available)
    {
        m_serviceAvailable = available;
        emit authorizationChanged();
    }
    void deliver(double latitude, double longitude, const QDateTime &timestamp)
    {
        emit locationsDelivered({PositionFix{latitude, longitude, timestamp}});
    }
    void fail(int code, const QString &domain = QString::fromLatin1(kLocationErrorDomain))
    {
        emit requestFailed(Error(domain, code, QStringLiteral("test failure")));
    }

    int authorizationRequests = 0;
    int locationRequests = 0;
    int preparations = 0;
    bool grantOnRequest = false;

private:
    int m_status = LocationAuthorization::notDetermined;
    bool m_serviceAvailable = true;
};

} // namespace tolvane::test
