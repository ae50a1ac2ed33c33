// Plays a generated 43-second song through the sound card with the chart editor's own model and
// changes the key from its transpose action every two seconds, for recording the real output
// (a PulseAudio null sink's monitor) and measuring it with measure-key-changes.py. Not a test.
// Usage: editor_key_change_listen [folder]; prints when it played and each key it chose. With a
// null sink as the default output:
//   parecord --device=<sink>.monitor --format=float32le --rate=48000 --channels=2 out.wav &
//   editor_key_change_listen > log.txt; kill %1; measure-key-changes.py out.wav log.txt
#include "HeardSound.h"
#include "PlayerStart.h"

#include "chart/ChartDocumentStore.h"
#include "editor/ChartEditorViewModel.h"
#include "playback/AudioOutputFactory.h"
#include "playback/PracticePlaybackEngine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <numbers>

using namespace brisola;

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 43;

// A steady tone, so that every step in the output is either the music's or a fault and the key
// heard is plain to measure.
bool writeSong(const QString &path)
{
    std::vector<float> stereo(std::size_t(kSeconds * kRate) * 2);
    for (std::size_t i = 0; i < stereo.size() / 2; ++i)
        stereo[2 * i] = stereo[2 * i + 1] =
            0.4f * float(std::sin(2 * std::numbers::pi * 440 * double(i) / kRate));
    return test::writeWav(path, kRate, 2, stereo);
}

ChartDocument makeChart()
{
    ChartDocument document;
    document.metadata.title = QStringLiteral("Key change");
    document.metadata.createdAt = QDateTime::currentDateTimeUtc();
    document.metadata.updatedAt = document.metadata.createdAt;
    document.sync.source = ChartSyncMap::Source::detectedDownbeats;
    for (int m = 0; m < int(kSeconds / 2); ++m) {
        ChartMeasure measure;
        measure.number = m + 1;
        measure.sourceIndex = m;
        document.measures.push_back(measure);
        for (int b = 0; b < 4; ++b)
            document.sync.beats.push_back(
                ChartBeat{QUuid::createUuid(), measure.id, b, 0.5 * (4 * m + b), b == 0});
    }
    return document;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    BrizProject project;
    project.id = folder;
    project.title = QStringLiteral("Key change");
    project.key = QStringLiteral("A");
    project.folderURL = QUrl::fromLocalFile(folder);
    project.audioURL = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Key change.wav")));
    project.duration = kSeconds;
    if (!writeSong(project.audioURL->toLocalFile()))
        return 1;
    ChartDocumentStore::save(makeChart(), ChartDocumentStore::documentURL(project));

    AudioOutputFactory outputs(AudioOutputFactory::Kind::SoundCard);
    auto practice = std::make_unique<PracticePlaybackEngine>(outputs.makeOutput());
    PracticePlaybackEngine &engine = *practice;
    ChartEditorViewModel editor(project, std::move(practice), nullptr);
    if (!editor.hasDocument()) {
        std::fprintf(stderr, "no chart: %s\n", qUtf8Printable(editor.errorMessage()));
        return 1;
    }
    engine.setClickEnabled(false);
    if (engine.isLoading()) { // a song this long is decoded on a thread of its own
        QEventLoop loading;
        QObject::connect(&engine, &PracticePlayer::isLoadingChanged, &loading, &QEventLoop::quit);
        loading.exec();
    }
    QElapsedTimer clock;
    engine.play();
    clock.start();
    if (!test::awaitStart(engine)) {
        std::fprintf(stderr, "not playing: %s\n", qUtf8Printable(engine.errorMessage()));
        return 1;
    }
    std::printf("played at 0.000 s, output latency %.3f s\n", engine.output().presentationLatency());
    std::fflush(stdout);

    const int keys[] = {2, -2, 5, 0};
    int next = 0;
    QTimer changes;
    changes.setInterval(2000);
    QObject::connect(&changes, &QTimer::timeout, [&] {
        const int key = keys[next++ % 4];
        std::printf("key %+d at %.3f s\n", key, double(clock.nsecsElapsed()) / 1e9);
        std::fflush(stdout);
        editor.transposeTo(key);
    });
    QTimer::singleShot(1000, &changes, qOverload<>(&QTimer::start));
    QTimer::singleShot(int((kSeconds - 1) * 1000), &app, &QCoreApplication::quit);
    app.exec();
    return engine.isPlaying() ? 0 : 1;
}
