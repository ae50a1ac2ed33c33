// Plays a generated three-minute song whose beats are known (its tempo changes along the way) with
// the metronome on, through the sound card, either from the chart editor's model or from the stems
// studio's, for recording the real output (a PulseAudio null sink's monitor) and measuring with
// measure-metronome.py how far each click lies from its beat. Not a test; measure-metronome.sh
// runs the whole measurement.
// Usage: editor_metronome_listen editor|stems [folder]; prints the player, the number of beats and
// when it played. The song's ticks are in the right channel only; the editor's clicks sound in
// both channels, the studio's are panned hard left with the stem hard right.
#include "HeardSound.h"
#include "MetronomeSong.h"
#include "PlayerStart.h"

#include "chart/ChartDocumentStore.h"
#include "editor/ChartEditorViewModel.h"
#include "playback/AudioOutputFactory.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"
#include "stems/StemsStudioModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>

using namespace brisola;
namespace song = brisola::test::MetronomeSong;

namespace {

constexpr int kSongRate = 44100;
constexpr double kSeconds = 185;

bool writeWav(const QString &path, const std::vector<float> &stereo)
{
    return test::writeWav(path, kSongRate, 2, stereo);
}

bool writeTempoFile(const QString &path, const std::vector<double> &beats)
{
    QByteArray beatList, downbeats;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const QByteArray t = "{\"t\":" + QByteArray::number(beats[i], 'g', 17) + "}";
        beatList += (i ? "," : "") + t;
        if (i % 4 == 0)
            downbeats += (downbeats.isEmpty() ? "" : ",") + t;
    }
    const QByteArray json = "{\"beats\":[" + beatList + "],\"downbeats\":[" + downbeats + "]}";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

// Bars of four of the song's beats, each bar's first beat a downbeat.
ChartDocument makeChart(const std::vector<double> &beats)
{
    ChartDocument document;
    document.metadata.title = QStringLiteral("Metronome");
    document.metadata.createdAt = QDateTime::currentDateTimeUtc();
    document.metadata.updatedAt = document.metadata.createdAt;
    document.sync.source = ChartSyncMap::Source::detectedDownbeats;
    for (std::size_t m = 0; 4 * m < beats.size(); ++m) {
        ChartMeasure measure;
        measure.number = int64_t(m) + 1;
        measure.sourceIndex = int64_t(m);
        document.measures.push_back(measure);
        for (std::size_t b = 0; b < 4 && 4 * m + b < beats.size(); ++b)
            document.sync.beats.push_back(
                ChartBeat{QUuid::createUuid(), measure.id, int64_t(b), beats[4 * m + b], b == 0});
    }
    return document;
}

template <typename Player> bool waitForLoading(Player &player)
{
    if (player.isLoading()) { // a song this long is decoded on a thread of its own
        QEventLoop loading;
        QObject::connect(&player, &Player::isLoadingChanged, &loading, &QEventLoop::quit);
        loading.exec();
    }
    return player.errorMessage().isEmpty();
}

// Plays from the start to the end, then ends the program.
template <typename Player> int playThrough(QCoreApplication &app, Player &player, AudioOutput &output)
{
    player.play();
    if (!test::awaitStart(player)) {
        std::fprintf(stderr, "not playing: %s\n", qUtf8Printable(player.errorMessage()));
        return 1;
    }
    std::printf("played, output latency %.3f s\n", output.presentationLatency());
    std::fflush(stdout);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!player.isPlaying())
            QTimer::singleShot(500, &app, &QCoreApplication::quit);
    });
    poll.start(100);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool stems = argc > 1 && std::strcmp(argv[1], "stems") == 0;
    if (argc < 2 || (!stems && std::strcmp(argv[1], "editor") != 0)) {
        std::fprintf(stderr, "usage: %s editor|stems [folder]\n", argv[0]);
        return 2;
    }
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(folder + QStringLiteral("/Stems"));

    const std::vector<double> beats = song::beatTimes(kSeconds);
    BrizProject project;
    project.id = folder;
    project.title = QStringLiteral("Metronome");
    project.folderURL = QUrl::fromLocalFile(folder);
    project.audioURL = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Metronome.wav")));
    project.metroURL = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Metronome Metro.json")));
    project.duration = kSeconds;
    const std::vector<float> music = song::render(beats, kSongRate, kSeconds);
    if (!writeWav(project.audioURL->toLocalFile(), music) ||
        !writeTempoFile(project.metroURL->toLocalFile(), beats))
        return 1;
    std::printf("player %s\nbeats %zu\nbeat times", stems ? "stems" : "editor", beats.size());
    for (double beat : beats)
        std::printf(" %.6f", beat);
    std::printf("\n");
    std::fflush(stdout);

    AudioOutputFactory outputs(AudioOutputFactory::Kind::SoundCard);
    if (stems) {
        if (!writeWav(folder + QStringLiteral("/Stems/drums.wav"), music))
            return 1;
        auto playback = std::make_unique<StemsPlaybackEngine>(outputs.makeOutput());
        StemsPlaybackEngine &player = *playback;
        StemsStudioModel studio(project, nullptr, std::move(playback));
        if (!waitForLoading(player)) {
            std::fprintf(stderr, "not loaded: %s\n", qUtf8Printable(player.errorMessage()));
            return 1;
        }
        player.setClickEnabled(true);
        player.setPan(-1, QStringLiteral("click"));
        player.setPan(1, QStringLiteral("drums"));
        return playThrough(app, player, player.output());
    }

    ChartDocumentStore::save(makeChart(beats), ChartDocumentStore::documentURL(project));
    auto practice = std::make_unique<PracticePlaybackEngine>(outputs.makeOutput());
    PracticePlaybackEngine &player = *practice;
    ChartEditorViewModel editor(project, std::move(practice), nullptr);
    if (!editor.hasDocument()) {
        std::fprintf(stderr, "no chart: %s\n", qUtf8Printable(editor.errorMessage()));
        return 1;
    }
    if (!waitForLoading(player)) {
        std::fprintf(stderr, "not loaded: %s\n", qUtf8Printable(player.errorMessage()));
        return 1;
    }
    player.setClickEnabled(true);
    return playThrough(app, player, player.output());
}
