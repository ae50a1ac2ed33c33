// The real sound-card output against a private PulseAudio server with a null sink. A program of
// its own: Qt connects to the sound server once per process, so the server must exist before.
#include "TestAudio.h"

#include "TestLoop.h"

#include "playback/PracticePlaybackEngine.h"
#include "playback/QtAudioOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <thread>

using namespace brisola;
using namespace brisola::test;

namespace {

struct SoundServer {
    QTemporaryDir dir;
    QProcess server;
    QString socket;

    bool start()
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
            return false;
        socket = dir.path() + "/pulse.sock";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        server.setProcessEnvironment(env);
        server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                    "--log-target=stderr", "--load=module-null-sink sink_name=brisola_null",
                                    "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        if (!server.waitForStarted(5000))
            return false;
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        return waitUntil([&] { return QFile::exists(socket); });
    }
    ~SoundServer()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(5000);
        }
        qunsetenv("PULSE_SERVER");
    }
};

// Whether a thread of this process may ask for real-time scheduling itself.
bool mayUseRealtimeScheduling()
{
    bool allowed = false;
    std::thread probe([&] {
        sched_param param{};
        param.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return allowed;
}

// The scheduling policy of each thread of this process, by name.
std::map<QString, int> threadPolicies()
{
    std::map<QString, int> policies;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly))
            policies[QString::fromUtf8(comm.readAll()).trimmed()] =
                sched_getscheduler(task.toInt()) & ~SCHED_RESET_ON_FORK;
    }
    return policies;
}

} // namespace

TEST(QtAudioOutput, playsThroughASoundServerAndFinishesTheSegment)
{
    SoundServer sound;
    if (!sound.start())
        GTEST_SKIP() << "no PulseAudio server could be started";

    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 0.3, 440, 0.3f)));
    // Record what reaches the null sink.
    QProcess recorder;
    recorder.setStandardOutputFile(dir.path() + "/heard.raw");
    recorder.start("parec", {"-d", "brisola_null.monitor", "--raw", "--format=float32le", "--channels=2",
                             "--rate=48000", "--latency-msec=20"});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    // The null sink's monitor hands out silence as soon as the recorder is connected.
    const QString heardPath = dir.path() + "/heard.raw";
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo(heardPath).size() > 0 || recorder.state() != QProcess::Running; }) &&
        recorder.state() == QProcess::Running)
        << "the recorder did not start: " << recorder.readAllStandardError().toStdString();

    auto output = std::make_unique<QtAudioOutput>();
    QtAudioOutput *sink = output.get();
    PracticePlaybackEngine engine(std::move(output));
    engine.load(path, {{0.1, true}}, {});
    engine.play();
    ASSERT_TRUE(engine.errorMessage().isNull()) << engine.errorMessage().toStdString();
    ASSERT_TRUE(engine.isPlaying());
    EXPECT_TRUE(sink->isRunning());
    EXPECT_GT(sink->presentationLatency(), 0.0);
    // A key change or a mute is heard within this.
    EXPECT_LT(sink->presentationLatency(), 0.15);
    // A busy desktop must not keep the threads that feed the device from running: the one that
    // renders, the one that writes to the device and the client library's, which hands it on.
    if (mayUseRealtimeScheduling()) {
        const auto policies = threadPolicies();
        for (const char *thread : {"AudioRender", "AudioOutput", "threaded-ml"})
            EXPECT_EQ(policies.count(thread) ? policies.at(thread) : -1, SCHED_FIFO) << thread;
    }
    EXPECT_TRUE(waitUntil([&] { return !engine.isPlaying(); })) << "the sink pulled the whole segment";
    EXPECT_DOUBLE_EQ(engine.currentTime(), 0.3);
    EXPECT_GE(engine.graph().currentFrame(), int64_t(0.3 * engine.graph().sampleRate()));
    // What was played reaches the recorder a latency later.
    std::vector<float> samples;
    int64_t onset = -1;
    const auto heardEnough = [&] {
        QFile heard(heardPath);
        if (!heard.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = heard.readAll();
        samples.assign(std::size_t(bytes.size()) / sizeof(float), 0.0f);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        onset = firstOnset(samples, 2, 0, 0.1f);
        return onset >= 0 && int64_t(samples.size()) / 2 >= onset + 8192;
    };
    EXPECT_TRUE(waitUntil(heardEnough)) << (onset < 0 ? "nothing was heard" : "the tone was cut short");
    sink->stop();
    EXPECT_FALSE(sink->isRunning());
    recorder.terminate();
    recorder.waitForFinished(5000);
    ASSERT_GE(onset, 0) << "nothing was heard";
    ASSERT_GE(int64_t(samples.size()) / 2, onset + 8192);
    EXPECT_NEAR(dominantFrequency(samples, 2, 0, onset, 8192, 48000), 440, 5);
}
