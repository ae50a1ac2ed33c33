#include "playback/QtAudioOutput.h"

#include "playback/AudioError.h"
#include "playback/AudioGraph.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <vector>

namespace brisola {

namespace {

// The sink reads the graph through this device; readData runs on the sink's thread.
class GraphDevice : public QIODevice {
public:
    GraphDevice(AudioGraph &graph, QAudioFormat::SampleFormat format) : m_graph(graph), m_format(format)
    {
        m_scratch.resize(std::size_t(AudioGraph::kMaxQuantum) * 2);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return std::numeric_limits<qint32>::max(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int bytesPerFrame = m_format == QAudioFormat::Float ? 8 : 4;
        qint64 frames = maxSize / bytesPerFrame;
        if (m_format == QAudioFormat::Float) {
            m_graph.render(reinterpret_cast<float *>(data), int(frames));
            return frames * bytesPerFrame;
        }
        auto *out = reinterpret_cast<qint16 *>(data);
        for (qint64 done = 0; done < frames;) {
            const int n = int(std::min<qint64>(frames - done, AudioGraph::kMaxQuantum));
            m_graph.render(m_scratch.data(), n);
            for (int i = 0; i < n * 2; ++i)
                out[done * 2 + i] = qint16(std::clamp(m_scratch[i], -1.0f, 1.0f) * 32767.0f);
            done += n;
        }
        return frames * bytesPerFrame;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AudioGraph &m_graph;
    QAudioFormat::SampleFormat m_format;
    std::vector<float> m_scratch;
};

} // namespace

class QtAudioSinkWorker : public QObject {
public:
    // Runs on the output thread; returns an error text, empty on success.
    QString open(AudioGraph &graph, double sampleRate, std::atomic<int> &bufferFrames)
    {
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
        m_device = std::make_unique<GraphDevice>(graph, format.sampleFormat());
        // Unbuffered: a read-ahead buffer would hold rendered sound the latency figure does not count.
        m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->start(m_device.get());
        if (m_sink->error() != QAudio::NoError) {
            close();
            return QStringLiteral("The audio output device could not be started.");
        }
        bufferFrames = int(m_sink->bufferSize() / format.bytesPerFrame());
        return {};
    }

    void close()
    {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_device.reset();
    }

private:
    std::unique_ptr<GraphDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
};

QString QtAudioOutput::noDeviceText()
{
    return QStringLiteral("No audio output device is available.");
}

QtAudioOutput::QtAudioOutput()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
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
    if (QMediaDevices::defaultAudioOutput().isNull())
        throw AudioError(QtAudioOutput::noDeviceText());
    m_thread.start(QThread::TimeCriticalPriority);
    auto *worker = new QtAudioSinkWorker;
    worker->moveToThread(&m_thread);
    graph.setRendering(true);
    QString error;
    QMetaObject::invokeMethod(
        worker, [&] { error = worker->open(graph, m_sampleRate, m_bufferFrames); },
        Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
        QMetaObject::invokeMethod(
            worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        graph.setRendering(false);
        throw AudioError(error);
    }
    m_worker = worker;
    m_graph = &graph;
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
    m_graph->setRendering(false);
    m_graph = nullptr;
}

double QtAudioOutput::presentationLatency() const
{
    return m_bufferFrames.load() / m_sampleRate;
}

} // namespace brisola
