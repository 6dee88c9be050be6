/*
 * Has the system assign a free loopback port, reads its number, then releases it.
 */
#include "support/ClosedPort.h"

#include <QTcpServer>

namespace tolvane::test {

quint16 closedLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace tolvane::test
