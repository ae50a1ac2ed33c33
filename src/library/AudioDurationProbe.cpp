#include "library/AudioDurationProbe.h"

#include "playback/AudioOpener.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cmath>
#include <memory>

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

// Whichever comes first, the probe's answer or the time limit, settles the one future.
struct Race {
    QPromise<std::optional<double>> promise;
    std::atomic_bool settled = false;

    void settle(std::optional<double> seconds)
    {
        if (settled.exchange(true))
            return;
        promise.addResult(seconds);
        promise.finish();
    }
};

} // namespace

std::optional<double> probe(const QString &path)
{
    AVFormatContext *context = AudioOpener::open(path);
    if (!context)
        return std::nullopt;
    std::optional<double> seconds;
    const int stream = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream >= 0) {
        const AVStream *audio = context->streams[stream];
        if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
            seconds = usable(static_cast<double>(audio->duration) * av_q2d(audio->time_base));
        if (!seconds && context->duration != AV_NOPTS_VALUE)
            seconds = usable(static_cast<double>(context->duration) / AV_TIME_BASE);
    }
    avformat_close_input(&context);
    return seconds;
}

QCoro::Task<std::optional<double>> measure(QString path)
{
    // A little past the opener's own limit, which normally ends the probe first.
    return measureWith(&probe, std::move(path), AudioOpener::kProbeTimeLimit + std::chrono::seconds(2));
}

QCoro::Task<std::optional<double>> measureWith(std::function<std::optional<double>(QString)> probeFile,
                                               QString path, std::chrono::milliseconds timeLimit)
{
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<std::optional<double>> answer = race->promise.future();
    // The worker settles the race when it ends; nothing waits on it beyond that.
    (void)QtConcurrent::run(
        [race, probeFile = std::move(probeFile), path]() { race->settle(probeFile(path)); });
    QTimer::singleShot(timeLimit, [race]() { race->settle(std::nullopt); });
    // Temporaries inside a co_await expression are not safe with this compiler; keep them out.
    const std::optional<double> seconds = co_await answer;
    co_return seconds;
}

} // namespace brisola::AudioDurationProbe
