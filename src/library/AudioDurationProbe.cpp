#include "library/AudioDurationProbe.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brisola::AudioDurationProbe {

namespace {

std::optional<double> usable(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}

} // namespace

std::optional<double> probe(const QString &path)
{
    // Opening a FIFO or a device would wait for a writer that may never come, and the import
    // awaits this measurement.
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, encoded.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int stream = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            const AVStream *audio = context->streams[stream];
            if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
                seconds = usable(static_cast<double>(audio->duration) * av_q2d(audio->time_base));
            if (!seconds && context->duration != AV_NOPTS_VALUE)
                seconds = usable(static_cast<double>(context->duration) / AV_TIME_BASE);
        }
    }
    avformat_close_input(&context);
    return seconds;
}

QCoro::Task<std::optional<double>> measure(QString path)
{
    // Temporaries inside a co_await expression are not safe with this compiler; keep them out.
    QFuture<std::optional<double>> future = QtConcurrent::run(&probe, path);
    const std::optional<double> seconds = co_await future;
    co_return seconds;
}

} // namespace brisola::AudioDurationProbe
