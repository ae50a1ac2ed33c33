// Plays a steady tone through the sound card in the practice player or the stems player and, every
// 1.5 s, mutes, unmutes, changes the key or seeks, printing the wall clock of each call, so that a
// recording of the real output (a PulseAudio null sink's monitor, timed as it arrives) tells how
// soon each change is heard: tests/editor/listen/measure-change-latency.sh. Not a test.
// Usage: playback_change_listen practice|stems folder
// The song: 440 Hz for its first 20 s, 660 Hz after; a seek goes from the first half to the second
// and back, a key change moves 440 Hz up five semitones (587 Hz).
#include "HeardSound.h"
#include "PlayerStart.h"

#include "chart/ProjectStem.h"
#include "playback/AudioOutputFactory.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numbers>
#include <vector>

using namespace brisola;

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 40;

bool writeSong(const QString &path)
{
    std::vector<float> stereo(std::size_t(kSeconds * kRate) * 2);
    double phase = 0;
    for (std::size_t i = 0; i < stereo.size() / 2; ++i) {
        const double frequency = double(i) < kSeconds / 2 * kRate ? 440 : 660;
        phase += 2 * std::numbers::pi * frequency / kRate;
        stereo[2 * i] = stereo[2 * i + 1] = 0.4f * float(std::sin(phase));
    }
    return test::writeWav(path, kRate, 2, stereo);
}

double wallClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Actions {
    std::function<void(bool)> mute;
    std::function<void(int)> key;
    std::function<void(double)> seek;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const bool stems = QByteArray(argv[1]) == "stems";
    const QString path = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/tone.wav");
    if (!writeSong(path))
        return 1;
    AudioOutputFactory outputs(AudioOutputFactory::Kind::SoundCard);
    std::unique_ptr<PracticePlaybackEngine> practice;
    std::unique_ptr<StemsPlaybackEngine> studio;
    Actions actions;
    QObject *loading = nullptr;
    if (stems) {
        studio = std::make_unique<StemsPlaybackEngine>(outputs.makeOutput());
        studio->load({ProjectStem{QStringLiteral("vocals"), QUrl::fromLocalFile(path)}}, std::nullopt,
                     std::nullopt);
        if (studio->isLoading())
            loading = studio.get();
        auto *s = studio.get();
        actions = {[s](bool) { s->toggleMute(QStringLiteral("vocals")); },
                   [s](int key) { s->setPitchSemitones(key); }, [s](double at) { s->seek(at); }};
    } else {
        practice = std::make_unique<PracticePlaybackEngine>(outputs.makeOutput());
        practice->load(path, {}, {});
        practice->setClickEnabled(false);
        if (practice->isLoading())
            loading = practice.get();
        auto *p = practice.get();
        actions = {[p](bool on) { p->setAudioVolume(on ? 0.0f : 1.0f); },
                   [p](int key) { p->setPitch(float(key)); }, [p](double at) { p->seek(at); }};
    }
    if (loading) {
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!(stems ? studio->isLoading() : practice->isLoading()))
                wait.quit();
        });
        poll.start(20);
        wait.exec();
    }
    const bool playing =
        stems ? (studio->play(), test::awaitStart(*studio)) : (practice->play(), test::awaitStart(*practice));
    if (!playing)
        return 1;
    std::printf("played at %.6f\n", wallClock());
    std::fflush(stdout);

    // Each step: what it does, and its call; 1.5 s apart, starting 3 s in.
    struct Step {
        const char *what;
        std::function<void()> call;
    };
    const std::vector<Step> steps = {
        {"mute", [&] { actions.mute(true); }},
        {"unmute", [&] { actions.mute(false); }},
        {"key", [&] { actions.key(5); }},
        {"key", [&] { actions.key(0); }},
        {"seek", [&] { actions.seek(kSeconds / 2 + 2); }},
        {"seek", [&] { actions.seek(3); }},
    };
    int next = 0;
    QTimer timer;
    timer.setInterval(1500);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const Step &step = steps[std::size_t(next % int(steps.size()))];
        ++next;
        const double at = wallClock();
        step.call();
        std::printf("%s at %.6f\n", step.what, at);
        std::fflush(stdout);
        // The last change must still be playing when it is recorded, or the measure finds no seek.
        if (next == 4 * int(steps.size())) {
            timer.stop();
            QTimer::singleShot(1500, &app, &QCoreApplication::quit);
        }
    });
    QTimer::singleShot(1500, &timer, qOverload<>(&QTimer::start));
    return app.exec();
}
