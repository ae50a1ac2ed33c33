#include "playback/PulseAudioOutput.h"

#include "playback/AudioError.h"
#include "playback/AudioGraph.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <unistd.h>

namespace brisola {

namespace {

constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);

} // namespace

// The connection to the server and the stream, touched only on the loop's thread or under its lock.
struct PulseAudioOutput::Client {
    Client(PulseAudioOutput &owner, pa_threaded_mainloop *loop) : owner(owner), loop(loop) {}

    PulseAudioOutput &owner;
    pa_threaded_mainloop *const loop;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *patience = nullptr; // until the server's next answer
    pa_time_event *deadline = nullptr; // until the whole start is given up
    pa_time_event *retry = nullptr;
    uint64_t attempt = 0; // the start being served; 0: none is wanted
    bool streamReady = false;
    RenderAhead *ahead = nullptr;
    double rate = 0;
    uint64_t writtenBytes = 0; // since the stream started
    std::atomic<int64_t> latencyMicros{0};
    std::atomic<pid_t> thread{0};

    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(loop); }

    // Loop thread: serves the start `attempt` (set under the lock by the window's thread).
    static void begin(pa_mainloop_api *, void *self) { static_cast<Client *>(self)->begin(); }
    void begin()
    {
        thread = gettid();
        if (attempt == 0)
            return;
        if (context) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (PA_CONTEXT_IS_GOOD(state)) {
                armWaits();
                if (state == PA_CONTEXT_READY)
                    openStream();
                return; // else still connecting: the stream opens when it is ready
            }
            dropContext();
        }
        // The client library finds the server as every client of this session does (its address
        // rules, its cookie); it never starts one itself.
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Brisola");
        context = pa_context_new_with_proplist(api(), "Brisola", properties);
        pa_proplist_free(properties);
        if (!context)
            return fail(noDeviceText());
        pa_context_set_state_callback(context, &Client::contextChanged, this);
        armWaits();
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            fail(noDeviceText());
            dropContext();
        }
    }

    static void contextChanged(pa_context *, void *self) { static_cast<Client *>(self)->contextChanged(); }
    void contextChanged()
    {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            answered();
            if (attempt != 0 && !stream)
                openStream();
        } else if (PA_CONTEXT_IS_GOOD(state)) {
            answered();
        } else {
            // The server went away, or never answered: whatever was started on it has ended.
            if (streamReady)
                ended(noDeviceText());
            else if (attempt != 0)
                fail(noDeviceText());
            dropContext();
        }
    }

    void openStream()
    {
        dropStream();
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(std::lround(rate)), kChannels};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
        stream = pa_stream_new_with_proplist(context, "Playback", &spec, &map, properties);
        pa_proplist_free(properties);
        if (!stream)
            return fail(notStartedText());
        pa_stream_set_state_callback(stream, &Client::streamChanged, this);
        pa_stream_set_write_callback(stream, &Client::writable, this);
        pa_buffer_attr buffer;
        buffer.maxlength = uint32_t(-1);
        buffer.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kDeviceBufferSeconds * PA_USEC_PER_SEC), &spec));
        buffer.prebuf = uint32_t(-1);
        buffer.minreq = uint32_t(-1);
        buffer.fragsize = uint32_t(-1);
        // The whole latency, the device's own included, is what was asked for; timing updates let
        // the position be read without asking the server.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_INTERPOLATE_TIMING);
        writtenBytes = 0;
        latencyMicros = 0;
        if (pa_stream_connect_playback(stream, nullptr, &buffer, flags, nullptr, nullptr) < 0) {
            dropStream();
            fail(notStartedText());
        }
    }

    static void streamChanged(pa_stream *, void *self) { static_cast<Client *>(self)->streamChanged(); }
    void streamChanged()
    {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            if (attempt == 0)
                return dropStream();
            streamReady = true;
            cancelWaits();
            post([attempt = attempt](PulseAudioOutput &output) { output.streamStarted(attempt); });
            feed();
        } else if (PA_STREAM_IS_GOOD(state)) {
            answered();
        } else {
            if (streamReady)
                ended(notStartedText());
            else if (attempt != 0)
                fail(notStartedText());
            dropStream();
        }
    }

    static void writable(pa_stream *, size_t, void *self) { static_cast<Client *>(self)->feed(); }
    // Writes what the server has room for, never more than is rendered, so that nothing but real
    // sound goes to it; renders in the rendering thread's place when that one is late.
    void feed()
    {
        cancel(retry);
        if (!stream || !streamReady || !ahead)
            return;
        const std::size_t room = pa_stream_writable_size(stream);
        if (room == std::size_t(-1))
            return;
        int left = int(room / kFrameBytes);
        while (left > 0) {
            const int frames = std::min({left, ahead->fill(left), ahead->aheadFrames()});
            if (frames <= 0)
                break;
            void *data = nullptr;
            std::size_t bytes = std::size_t(frames) * kFrameBytes;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data || bytes < kFrameBytes)
                break;
            const int taken = std::min(frames, int(bytes / kFrameBytes));
            ahead->read(static_cast<float *>(data), taken);
            if (pa_stream_write(stream, data, std::size_t(taken) * kFrameBytes, nullptr, 0,
                                PA_SEEK_RELATIVE) < 0)
                break;
            writtenBytes += std::size_t(taken) * kFrameBytes;
            left -= taken;
        }
        if (left > 0)
            retry = timer(kFeedRetry, &Client::retryDue);
        measureLatency();
    }
    static void retryDue(pa_mainloop_api *, pa_time_event *event, const timeval *, void *self)
    {
        auto *client = static_cast<Client *>(self);
        if (client->retry == event)
            client->feed();
    }

    // What the server holds ahead of the listener; before its first timing answer, what was written.
    void measureLatency()
    {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &usec, &negative) == 0) {
            latencyMicros = negative ? 0 : int64_t(usec);
        } else {
            const pa_sample_spec *spec = pa_stream_get_sample_spec(stream);
            latencyMicros = int64_t(pa_bytes_to_usec(writtenBytes, spec));
        }
    }

    // A start waits the patience for each of the server's answers, and the start limit in all.
    void armWaits()
    {
        cancel(deadline);
        deadline = timer(owner.m_waits.startLimit, &Client::waitOver);
        armPatience();
    }
    // The server made progress with the start being served: it is given its patience again.
    void answered()
    {
        if (attempt != 0 && !streamReady && patience)
            armPatience();
    }
    void armPatience()
    {
        cancel(patience);
        patience = timer(owner.m_waits.serverPatience, &Client::waitOver);
    }
    // A monotonic timer of the loop, `after` from now; there is a context whenever one is armed.
    pa_time_event *timer(std::chrono::milliseconds after, pa_time_event_cb_t due)
    {
        return pa_context_rttime_new(context, pa_rtclock_now() + pa_usec_t(after.count()) * PA_USEC_PER_MSEC,
                                     due, this);
    }
    static void waitOver(pa_mainloop_api *, pa_time_event *event, const timeval *, void *self)
    {
        auto *client = static_cast<Client *>(self);
        if (event != client->patience && event != client->deadline)
            return;
        client->cancelWaits();
        if (client->attempt == 0 || client->streamReady)
            return;
        // A server that takes this long counts as none; its connection is not kept waiting.
        const bool connected = client->context && pa_context_get_state(client->context) == PA_CONTEXT_READY;
        client->dropStream();
        if (!connected)
            client->dropContext();
        client->fail(connected ? notStartedText() : noDeviceText());
    }

    void cancel(pa_time_event *&event)
    {
        if (event)
            api()->time_free(event);
        event = nullptr;
    }
    void cancelWaits()
    {
        cancel(patience);
        cancel(deadline);
    }

    // The start being served failed: the window's thread is told, and nothing more is done for it.
    void fail(const QString &text)
    {
        cancelWaits();
        post([attempt = attempt, text](PulseAudioOutput &output) { output.streamEnded(attempt, text); });
        attempt = 0;
    }
    // The stream that played ended by itself.
    void ended(const QString &text)
    {
        streamReady = false;
        post([attempt = attempt, text](PulseAudioOutput &output) { output.streamEnded(attempt, text); });
        attempt = 0;
    }

    template <typename Answer> void post(Answer answer)
    {
        QMetaObject::invokeMethod(
            &owner.m_receiver, [output = &owner, answer = std::move(answer)] { answer(*output); },
            Qt::QueuedConnection);
    }

    void dropStream()
    {
        cancel(retry);
        streamReady = false;
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void dropContext()
    {
        dropStream();
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
};

QString PulseAudioOutput::noDeviceText()
{
    return QStringLiteral("No audio output device is available.");
}

QString PulseAudioOutput::notStartedText()
{
    return QStringLiteral("The audio output device could not be started.");
}

PulseAudioOutput::PulseAudioOutput(double sampleRate, Waits waits) : m_sampleRate(sampleRate), m_waits(waits)
{}

PulseAudioOutput::~PulseAudioOutput()
{
    stop();
    if (!m_client)
        return;
    pa_threaded_mainloop *loop = m_client->loop;
    pa_threaded_mainloop_lock(loop);
    m_client->cancelWaits();
    m_client->dropContext();
    pa_threaded_mainloop_unlock(loop);
    // The loop's thread never waits on the server, so this returns at once.
    pa_threaded_mainloop_stop(loop);
    m_client.reset();
    pa_threaded_mainloop_free(loop);
}

void PulseAudioOutput::start(AudioGraph &graph)
{
    if (m_state != State::Stopped)
        return;
    if (!m_client) {
        pa_threaded_mainloop *loop = pa_threaded_mainloop_new();
        if (!loop)
            throw AudioError(notStartedText());
        pa_threaded_mainloop_set_name(loop, "AudioOutput");
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            throw AudioError(notStartedText());
        }
        m_client = std::make_unique<Client>(*this, loop);
        m_client->rate = m_sampleRate;
    }
    graph.setRendering(true);
    m_graph = &graph;
    m_ahead = std::make_unique<RenderAhead>(graph, int(std::lround(kRenderAheadSeconds * m_sampleRate)));
    m_ahead->start();
    m_state = State::Starting;
    pa_threaded_mainloop_lock(m_client->loop);
    m_client->attempt = ++m_attempt;
    m_client->ahead = m_ahead.get();
    // Finding and connecting to the server is the loop's business, never this thread's.
    pa_mainloop_api_once(m_client->api(), &Client::begin, m_client.get());
    pa_threaded_mainloop_unlock(m_client->loop);
}

void PulseAudioOutput::stop()
{
    if (m_state == State::Stopped)
        return;
    ++m_attempt; // what the client says of the stopped start is no longer heard
    tearDown();
}

void PulseAudioOutput::tearDown()
{
    m_state = State::Stopped;
    m_raised.clear();
    pa_threaded_mainloop_lock(m_client->loop);
    m_client->attempt = 0;
    m_client->ahead = nullptr;
    m_client->cancelWaits();
    m_client->dropStream();
    // A connection still being made is not kept: the next start makes a new one.
    if (m_client->context && pa_context_get_state(m_client->context) != PA_CONTEXT_READY)
        m_client->dropContext();
    m_client->latencyMicros = 0;
    pa_threaded_mainloop_unlock(m_client->loop);
    m_ahead.reset();
    m_graph->setRendering(false);
    m_graph = nullptr;
}

void PulseAudioOutput::streamStarted(uint64_t attempt)
{
    if (attempt != m_attempt || m_state != State::Starting)
        return;
    m_state = State::Running;
    // Only once the sound has started, and without waiting for an answer.
    m_raised.emplace_back(m_ahead->threadId(), RealtimeThread::kRenderPriority, m_waits.realtimeKitTimeout);
    if (const pid_t writer = m_client->thread.load())
        m_raised.emplace_back(writer, RealtimeThread::kDevicePriority, m_waits.realtimeKitTimeout);
    reportStarted();
}

void PulseAudioOutput::streamEnded(uint64_t attempt, const QString &text)
{
    if (attempt != m_attempt || m_state == State::Stopped)
        return;
    ++m_attempt;
    tearDown();
    reportFailed(text);
}

double PulseAudioOutput::presentationLatency() const
{
    if (!m_client || !m_ahead)
        return 0;
    return m_ahead->heldFrames() / m_sampleRate + double(m_client->latencyMicros.load()) / 1e6;
}

pid_t PulseAudioOutput::clientThread() const
{
    return m_client ? m_client->thread.load() : 0;
}

std::vector<RealtimeThread::Outcome> PulseAudioOutput::realtimeOutcomes() const
{
    std::vector<RealtimeThread::Outcome> outcomes;
    for (const RealtimeThread::Hold &hold : m_raised)
        outcomes.push_back(hold.outcome());
    return outcomes;
}

} // namespace brisola
