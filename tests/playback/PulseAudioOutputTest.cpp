// The real sound-card output against a private PulseAudio server with a null sink, and a private
// system bus in the system bus's place. A program of its own: both are the process's for its
// whole run.
#include "DelayRelay.h"
#include "PrivateSystemBus.h"
#include "SoundServer.h"
#include "TestAudio.h"
#include "WithoutRealtimeRights.h"

#include "TestLoop.h"

#include "playback/AudioBuffer.h"
#include "playback/AudioGraph.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/PulseAudioOutput.h"
#include "playback/RealtimeThread.h"

#include <gtest/gtest.h>

#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace brisola;
using namespace brisola::test;

namespace {

// The output's waits that a test does not look at: far longer than anything here takes.
constexpr std::chrono::milliseconds kFar{60000};

// One sound server and one private system bus for the whole program.
class SoundServerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        bus = std::make_unique<PrivateSystemBus>();
        busStarted = bus->start();
        sound = std::make_unique<SoundServer>();
        soundStarted = sound->start();
    }
    void TearDown() override
    {
        sound.reset();
        bus.reset();
    }

    std::unique_ptr<PrivateSystemBus> bus;
    std::unique_ptr<SoundServer> sound;
    bool busStarted = false;
    bool soundStarted = false;
};

SoundServerEnvironment *const environment =
    static_cast<SoundServerEnvironment *>(testing::AddGlobalTestEnvironment(new SoundServerEnvironment));

struct ThreadPolicy {
    pid_t thread;
    QString name;
    int policy;
};

// The scheduling policy of each thread of this process.
std::vector<ThreadPolicy> threadPolicies()
{
    std::vector<ThreadPolicy> policies;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly))
            policies.push_back({pid_t(task.toInt()), QString::fromUtf8(comm.readAll()).trimmed(),
                                sched_getscheduler(task.toInt()) & ~SCHED_RESET_ON_FORK});
    }
    return policies;
}

// Another part of the process with a sound-server connection of its own (device watching, a
// video's sound), served by the thread of its own main loop.
class OtherSoundServerConnection {
public:
    OtherSoundServerConnection()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) != 0)
            return;
        pa_threaded_mainloop_lock(m_loop);
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
        m_context = pa_context_new(api, "another part");
        pa_context_set_state_callback(
            m_context,
            [](pa_context *, void *loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
            },
            m_loop);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
            pa_context_state_t state;
            while (PA_CONTEXT_IS_GOOD(state = pa_context_get_state(m_context)) && state != PA_CONTEXT_READY)
                pa_threaded_mainloop_wait(m_loop);
            m_ready = state == PA_CONTEXT_READY;
        }
        pa_mainloop_api_once(
            api,
            [](pa_mainloop_api *, void *self) {
                auto *connection = static_cast<OtherSoundServerConnection *>(self);
                connection->m_thread = gettid();
                pa_threaded_mainloop_signal(connection->m_loop, 0);
            },
            this);
        while (m_thread == 0)
            pa_threaded_mainloop_wait(m_loop);
        pa_threaded_mainloop_unlock(m_loop);
    }
    ~OtherSoundServerConnection()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
    OtherSoundServerConnection(const OtherSoundServerConnection &) = delete;
    OtherSoundServerConnection &operator=(const OtherSoundServerConnection &) = delete;

    bool isReady() const { return m_ready; }
    pid_t thread() const { return m_thread; }

private:
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_ready = false;
    pid_t m_thread = 0;
};

// A RealtimeKit that takes every question and never answers, as on a desktop where it hangs.
class SilentRealtimeKit : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

// The process's sound server behind a relay that holds each chunk `delay` each way, for as long as it
// lives; its clients keep shared memory off, which a relay cannot pass.
class SlowSoundServer {
public:
    explicit SlowSoundServer(std::chrono::milliseconds delay, int heardMessages = DelayRelay::kEveryMessage)
        : m_relay(m_dir.path() + "/relay", environment->sound->socket, delay, heardMessages)
    {
        QFile config(m_dir.path() + "/client.conf");
        m_configured =
            config.open(QIODevice::WriteOnly) && config.write("enable-shm = no\nenable-memfd = no\n") > 0;
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(config.fileName()));
        qputenv("PULSE_SERVER", QFile::encodeName("unix:" + m_dir.path() + "/relay"));
    }
    ~SlowSoundServer()
    {
        qputenv("PULSE_SERVER", QFile::encodeName("unix:" + environment->sound->socket));
        qunsetenv("PULSE_CLIENTCONFIG");
    }
    SlowSoundServer(const SlowSoundServer &) = delete;
    SlowSoundServer &operator=(const SlowSoundServer &) = delete;

    bool isReady() const { return m_configured && m_relay.isListening(); }

private:
    QTemporaryDir m_dir;
    DelayRelay m_relay;
    bool m_configured = false;
};

// A graph playing a tone, and what the output that plays it tells of its start.
struct TonePlayback {
    AudioGraph graph{PulseAudioOutput::kSampleRate};
    PulseAudioOutput output;
    bool started = false;
    std::optional<QString> failure;
    QElapsedTimer sinceStart;

    explicit TonePlayback(PulseAudioOutput::Waits waits) : output(PulseAudioOutput::kSampleRate, waits)
    {
        auto tone = std::make_shared<AudioBuffer>();
        tone->sampleRate = PulseAudioOutput::kSampleRate;
        tone->channels = 2;
        tone->samples = sine(int(PulseAudioOutput::kSampleRate), 2, 10, 440, 0.3f);
        PlayerNode *player = graph.addPlayer();
        player->scheduleSegment(tone, 0, tone->frames());
        graph.play({player});
        output.setEvents({[this] { started = true; }, [this](const QString &text) { failure = text; }});
    }
    // Starts the output and waits for its answer; returns how long it took, in milliseconds.
    qint64 start()
    {
        sinceStart.start();
        output.start(graph);
        EXPECT_TRUE(waitUntil([&] { return started || failure; })) << "the start is answered";
        return sinceStart.elapsed();
    }
};

} // namespace

TEST(PulseAudioOutput, playsThroughASoundServerAndFinishesTheSegment)
{
    if (!environment->soundStarted)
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

    auto output = std::make_unique<PulseAudioOutput>();
    PulseAudioOutput *sink = output.get();
    PracticePlaybackEngine engine(std::move(output));
    engine.load(path, {{0.1, true}}, {});
    engine.play();
    ASSERT_TRUE(waitUntil([&] { return !engine.output().isStarting(); }));
    ASSERT_TRUE(engine.errorMessage().isNull()) << engine.errorMessage().toStdString();
    EXPECT_TRUE(sink->isRunning());
    EXPECT_GT(sink->presentationLatency(), 0.0);
    // A key change or a mute is heard within this.
    EXPECT_LT(sink->presentationLatency(), 0.15);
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

// A busy desktop must not keep the threads that feed the device from running: the one that renders
// and the output's own client thread, which writes to the server. No other: the threads of other
// sound-server connections of the process keep their policy, and the output's goes back as it was
// when the output stops.
TEST(PulseAudioOutput, theThreadsThatFeedTheDeviceRunRealtimeAndNoOthers)
{
    if (!environment->soundStarted)
        GTEST_SKIP() << "no PulseAudio server could be started";
    if (!WithoutRealtimeRights::mayUseRealtimeScheduling())
        GTEST_SKIP() << "this process may not set SCHED_FIFO itself (it needs CAP_SYS_NICE or a real-time "
                        "priority limit), and no RealtimeKit answers here: every thread keeps its priority";
    OtherSoundServerConnection other;
    ASSERT_TRUE(other.isReady());

    PulseAudioOutput output;
    AudioGraph graph(output.sampleRate());
    output.start(graph);
    ASSERT_TRUE(waitUntil([&] { return !output.isStarting(); }));
    ASSERT_TRUE(output.isRunning());
    std::vector<std::string> raised;
    for (const ThreadPolicy &thread : threadPolicies()) {
        if (thread.policy != SCHED_OTHER)
            raised.push_back(thread.name.toStdString());
        if (thread.name == "AudioOutput") {
            EXPECT_EQ(thread.thread, output.clientThread());
        }
    }
    EXPECT_EQ(sched_getscheduler(other.thread()) & ~SCHED_RESET_ON_FORK, SCHED_OTHER)
        << "another connection's thread was raised";
    std::sort(raised.begin(), raised.end());
    EXPECT_EQ(raised, (std::vector<std::string>{"AudioOutput", "AudioRender"}));
    const pid_t client = output.clientThread();
    output.stop();
    EXPECT_EQ(sched_getscheduler(client) & ~SCHED_RESET_ON_FORK, SCHED_OTHER)
        << "the output's client thread outlives a stop and goes back as it was";
}

// Asking RealtimeKit must hold up neither the window nor the sound: where the process may not raise
// its threads itself and RealtimeKit never answers, Play still starts the sound at once (at normal
// priority), while RealtimeKit is still being asked. It is given far longer than its own timeout
// here: a sound that waited for its answer would come that much later.
TEST(PulseAudioOutput, playStartsSoundAtOnceWhenRealtimeKitNeverAnswers)
{
    if (!environment->soundStarted || !environment->busStarted)
        GTEST_SKIP() << "no PulseAudio server or no private bus could be started";
    QDBusConnection service = environment->bus->serviceConnection(QStringLiteral("silent"));
    SilentRealtimeKit kit;
    ASSERT_TRUE(service.registerService("org.freedesktop.RealtimeKit1"));
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/RealtimeKit1", &kit));
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 1.0, 440, 0.3f)));
    {
        WithoutRealtimeRights asAnOrdinaryUser;
        ASSERT_FALSE(WithoutRealtimeRights::mayUseRealtimeScheduling());
        auto output = std::make_unique<PulseAudioOutput>(
            PulseAudioOutput::kSampleRate,
            PulseAudioOutput::Waits{PulseAudioOutput::kServerPatience, PulseAudioOutput::kStartLimit, kFar});
        const PulseAudioOutput &sink = *output;
        PracticePlaybackEngine engine(std::move(output));
        engine.load(path, {}, {});
        ASSERT_TRUE(waitUntil([&] { return !engine.isLoading(); }));
        engine.play();
        // The server takes more than what is rendered ahead of it: the sound flows.
        EXPECT_TRUE(waitUntil([&] {
            return engine.graph().currentFrame() > 2 * PulseAudioOutput::kRenderAheadSeconds * 48000;
        })) << "the sound did not flow";
        ASSERT_TRUE(engine.errorMessage().isNull()) << engine.errorMessage().toStdString();
        EXPECT_TRUE(engine.isPlaying());
        EXPECT_EQ(std::ranges::count(sink.realtimeOutcomes(), RealtimeThread::Outcome::Asking), 2)
            << "the sound came once RealtimeKit's asking was over";
    }
    service.unregisterService("org.freedesktop.RealtimeKit1");
    QDBusConnection::disconnectFromBus(service.name());
}

// A remote or very busy server answers each message late: a start is then longer than the patience
// in all, but each answer comes within it, so the start is waited for and the sound plays. The
// start's three round trips take six of the relay's delays at least; the patience here is five, so
// that a busy machine has three delays to spare at each answer.
TEST(PulseAudioOutput, playsThroughASoundServerThatAnswersEveryMessageLate)
{
    if (!environment->soundStarted)
        GTEST_SKIP() << "no PulseAudio server could be started";
    constexpr std::chrono::milliseconds kDelay{500};
    SlowSoundServer server(kDelay);
    ASSERT_TRUE(server.isReady());
    TonePlayback playback({5 * kDelay, kFar, RealtimeThread::kRealtimeKitTimeout});
    const qint64 took = playback.start();
    ASSERT_EQ(playback.failure.value_or(QString()).toStdString(), "");
    EXPECT_TRUE(playback.started);
    EXPECT_TRUE(playback.output.isRunning());
    EXPECT_GT(took, 5 * kDelay.count()) << "the relay made the start this long";
    EXPECT_EQ(environment->sound->streamCount(), 1);
    // The server plays the sound: the graph renders on well past what it and the server hold.
    const double held = PulseAudioOutput::kDeviceBufferSeconds + PulseAudioOutput::kRenderAheadSeconds;
    const int64_t from = playback.graph.currentFrame();
    EXPECT_TRUE(waitUntil([&] {
        return playback.graph.currentFrame() - from > 2 * held * PulseAudioOutput::kSampleRate;
    })) << "the sound flows";
    EXPECT_TRUE(playback.output.isRunning());
}

// A server that answers until the connection is made and then hears nothing more counts as none
// once it has been silent for the patience, not only at the whole start's limit; as it was
// connected, what failed is the stream's start. Connecting takes two round trips, four of the
// relay's delays: longer than the patience here, which leaves a busy machine one and a half delays
// at each answer. The start limit is far away, and libpulse gives up on the unanswered stream only
// after its own timeout.
TEST(PulseAudioOutput, aServerThatFallsSilentMidStartIsGivenUpAfterThePatience)
{
    if (!environment->soundStarted)
        GTEST_SKIP() << "no PulseAudio server could be started";
    constexpr std::chrono::milliseconds kDelay{1000};
    // The server hears the client's authentication and name, not its stream.
    SlowSoundServer server(kDelay, 2);
    ASSERT_TRUE(server.isReady());
    TonePlayback playback({kDelay * 7 / 2, kFar, RealtimeThread::kRealtimeKitTimeout});
    const qint64 took = playback.start();
    EXPECT_FALSE(playback.started);
    ASSERT_TRUE(playback.failure);
    EXPECT_EQ(playback.failure->toStdString(), PulseAudioOutput::notStartedText().toStdString());
    EXPECT_FALSE(playback.output.isStarting());
    EXPECT_FALSE(playback.output.isRunning());
    EXPECT_LT(took, kClientLibraryTimeout.count()) << "given up " << took << " ms after the start";
    EXPECT_EQ(environment->sound->streamCount(), 0);
}
