#pragma once

#include "TestLoop.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>

namespace brisola::test {

// libpulse gives up by itself on a request that its server leaves unanswered this long.
inline constexpr std::chrono::milliseconds kClientLibraryTimeout{30000};

// A private PulseAudio server with a null sink "brisola_null", which this process's sound goes to
// while it runs. It can be ended and started again on the same address, as a desktop's server
// restarts.
struct SoundServer {
    QTemporaryDir dir;
    QProcess server;
    QString socket = dir.path() + "/pulse.sock"; // where it listens once started

    // False where no server could be started (PulseAudio is not installed).
    bool start()
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        server.setProcessEnvironment(env);
        server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                    "--log-target=stderr", "--load=module-null-sink sink_name=brisola_null",
                                    "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        if (!server.waitForStarted(testTimeLimitMs()))
            return false;
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        waitUntil([&] { return answers() || server.state() != QProcess::Running; });
        return server.state() == QProcess::Running;
    }
    // Whether the server takes a client now.
    bool answers() const
    {
        QProcess pactl;
        pactl.start("pactl", {"--server=unix:" + socket, "info"});
        return pactl.waitForFinished(testTimeLimitMs()) && pactl.exitStatus() == QProcess::NormalExit &&
               pactl.exitCode() == 0;
    }
    // How many streams play into the server now, -1 where pactl cannot say.
    int streamCount() const
    {
        QProcess pactl;
        pactl.start("pactl", {"--server=unix:" + socket, "list", "short", "sink-inputs"});
        if (!pactl.waitForFinished(testTimeLimitMs()) || pactl.exitStatus() != QProcess::NormalExit ||
            pactl.exitCode() != 0)
            return -1;
        const QByteArray lines = pactl.readAllStandardOutput().trimmed();
        return lines.isEmpty() ? 0 : int(lines.count('\n')) + 1;
    }

    // Ends the server; its address stays this process's sound server, where nothing answers now.
    void stop()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(testTimeLimitMs());
        }
        QFile::remove(socket);
    }

    ~SoundServer()
    {
        stop();
        qunsetenv("PULSE_SERVER");
    }
};

} // namespace brisola::test
