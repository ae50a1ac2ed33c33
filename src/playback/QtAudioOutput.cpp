#include "playback/QtAudioOutput.h"

#include "playback/AudioError.h"
#include "playback/AudioGraph.h"
#include "playback/RealtimeThread.h"
#include "playback/SoundServerProbe.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <unistd.h>

namespace brisola {

// Runs on the output thread, which owns the sink: keeps the device's buffer full from what was
// rendered ahead, a little at a time and never more than is rendered, so neither side waits and
// nothing but real sound goes to the device. When the rendering thread is late (kept off its
// processor), this thread renders in its place.
class QtAudioSinkWorker : public QObject {
public:
    // The threads besides the rendering one that feed the device.
    struct Feeders {
        pid_t output = 0;
        pid_t clientLibrary = 0; // 0 when it cannot be told apart
    };

    // Returns an error text, empty on success.
    QString open(RenderAhead &ahead, double sampleRate, std::atomic<int> &bufferFrames, Feeders &feeders)
    {
        feeders.output = gettid();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return QtAudioOutput::noDeviceText();
        QAudioFormat format;
        format.setSampleRate(int(sampleRate));
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format))
            format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return QStringLiteral("The audio output device does not support stereo sound at %1 Hz.")
                .arg(int(sampleRate));
        m_ahead = &ahead;
        m_format = format;
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(
            format.bytesForFrames(int(std::lround(QtAudioOutput::kDeviceBufferSeconds * sampleRate))));
        m_device = m_sink->start();
        if (!m_device || m_sink->error() != QAudio::NoError) {
            close();
            return QStringLiteral("The audio output device could not be started.");
        }
        bufferFrames = int(m_sink->bufferSize() / format.bytesPerFrame());
        m_scratch.resize(std::size_t(ahead.aheadFrames()) * 2);
        m_bytes.resize(std::size_t(format.bytesForFrames(ahead.aheadFrames())));
        // PulseAudio's client library hands what is written here to the server on the thread of its
        // connection's main loop ("threaded-ml"). Its lock, which writing here takes, passes a
        // waiter's priority on to it, but the thread must also run at that priority for the sound
        // to reach the server in time. Every connection of the process has such a thread (Qt has
        // one for its sinks and one for device watching; a video's or the web engine's sound has
        // its own): this sink's is the one that each write here sets running.
        const int firstWrite = std::max(1, ahead.aheadFrames() / QtAudioOutput::kFirstWrites);
        feeders.clientLibrary = RealtimeThread::threadWokenBy(
            "threaded-ml", [&] { return feed(firstWrite) > 0; }, QtAudioOutput::kFirstWrites,
            QtAudioOutput::kFeedInterval);
        feed();
        m_timer = std::make_unique<QTimer>(); // on this thread
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(QtAudioOutput::kFeedInterval);
        connect(m_timer.get(), &QTimer::timeout, this, [this] { feed(); });
        m_timer->start();
        return {};
    }

    void close()
    {
        m_timer.reset();
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_device = nullptr;
    }

private:
    // Writes at most `most` frames; returns how many.
    int feed(int most = std::numeric_limits<int>::max())
    {
        const int room = std::min(int(m_sink->bytesFree() / m_format.bytesPerFrame()), most);
        const int frames = std::min({room, m_ahead->fill(room), m_ahead->aheadFrames()});
        if (frames <= 0)
            return 0;
        m_ahead->read(m_scratch.data(), frames);
        if (m_format.sampleFormat() == QAudioFormat::Float) {
            m_device->write(reinterpret_cast<const char *>(m_scratch.data()),
                            m_format.bytesForFrames(frames));
            return frames;
        }
        auto *out = reinterpret_cast<qint16 *>(m_bytes.data());
        for (int i = 0; i < frames * 2; ++i)
            out[i] = qint16(std::clamp(m_scratch[std::size_t(i)], -1.0f, 1.0f) * 32767.0f);
        m_device->write(m_bytes.data(), m_format.bytesForFrames(frames));
        return frames;
    }

    RenderAhead *m_ahead = nullptr;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_device = nullptr; // the sink's
    std::unique_ptr<QTimer> m_timer;
    std::vector<float> m_scratch;
    std::vector<char> m_bytes;
};

namespace {

// Qt's sound client connects to the server once per process and, finding none, never tries again:
// it is first asked only once a server answers, so that one started later is still used.
bool soundServerAnswers()
{
    static std::atomic<bool> answered{false};
    if (!answered.load() && SoundServerProbe::answers())
        answered.store(true);
    return answered.load();
}

} // namespace

QString QtAudioOutput::noDeviceText()
{
    return QStringLiteral("No audio output device is available.");
}

QtAudioOutput::QtAudioOutput()
{
    const QAudioDevice device = soundServerAnswers() ? QMediaDevices::defaultAudioOutput() : QAudioDevice();
    if (!device.isNull() && device.preferredFormat().sampleRate() > 0)
        m_sampleRate = device.preferredFormat().sampleRate();
    m_thread.setObjectName(QStringLiteral("AudioOutput"));
}

QtAudioOutput::~QtAudioOutput()
{
    stop();
}

void QtAudioOutput::start(AudioGraph &graph)
{
    if (m_worker)
        return;
    if (!soundServerAnswers() || QMediaDevices::defaultAudioOutput().isNull())
        throw AudioError(QtAudioOutput::noDeviceText());
    graph.setRendering(true);
    m_ahead = std::make_unique<RenderAhead>(graph, int(std::lround(kRenderAheadSeconds * m_sampleRate)));
    m_ahead->start();
    m_thread.start();
    auto *worker = new QtAudioSinkWorker;
    worker->moveToThread(&m_thread);
    QString error;
    QtAudioSinkWorker::Feeders feeders;
    QMetaObject::invokeMethod(
        worker, [&] { error = worker->open(*m_ahead, m_sampleRate, m_bufferFrames, feeders); },
        Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
        QMetaObject::invokeMethod(
            worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        m_ahead.reset();
        graph.setRendering(false);
        throw AudioError(error);
    }
    m_worker = worker;
    m_graph = &graph;
    // Only after the sound has started, and without waiting for an answer.
    m_raised.emplace_back(m_ahead->threadId(), RealtimeThread::kRenderPriority);
    m_raised.emplace_back(feeders.output, RealtimeThread::kDevicePriority);
    if (feeders.clientLibrary)
        m_raised.emplace_back(feeders.clientLibrary, RealtimeThread::kDevicePriority);
}

void QtAudioOutput::stop()
{
    if (!m_worker)
        return;
    QtAudioSinkWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->close();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
    m_worker = nullptr;
    m_thread.quit();
    m_thread.wait();
    m_ahead.reset();
    m_graph->setRendering(false);
    m_graph = nullptr;
    // The client library's thread outlives this output: it goes back as it was.
    m_raised.clear();
}

double QtAudioOutput::presentationLatency() const
{
    const int held = m_ahead ? m_ahead->heldFrames() : 0;
    return (held + m_bufferFrames.load()) / m_sampleRate;
}

} // namespace brisola
