#pragma once

#include "TestLoop.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace brisola::test {

// A bus daemon of the test's own that takes the system bus's place for the whole process, so that
// stand-ins for system services (RealtimeKit) answer there. Start it before anything in the
// process connects to the system bus: Qt connects once per process.
struct PrivateSystemBus {
    QProcess daemon;
    QString address;

    bool start()
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            return false;
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForStarted(5000))
            return false;
        QByteArray printed;
        if (!waitUntil([&] {
                printed += daemon.readAllStandardOutput();
                return printed.contains('\n') || daemon.state() != QProcess::Running;
            }) ||
            !printed.contains('\n'))
            return false;
        address = QString::fromUtf8(printed.trimmed());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        return QDBusConnection::systemBus().isConnected();
    }
    // A connection of its own for a stand-in: Qt hands a call to an object of the caller's own
    // connection over directly, where a real service answers through the bus.
    QDBusConnection serviceConnection(const QString &name) const
    {
        return QDBusConnection::connectToBus(address, name);
    }
    ~PrivateSystemBus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

} // namespace brisola::test
