/*
 * Gives the tests one shape for both playback engines. `anyPlayer` fills a struct of
 * `std::function` members, each forwarding to the same-named call of the concrete engine.
 * `openPlayer` builds the engine on the given output, calls its `load` with the file, and wraps
 * it. The stems engine gets the file as its one stem; the practice engine gets the path. The
 * struct holds the engine by `shared_ptr`, and its forwarding lambdas use the engine's raw
 * pointer.
 */
#pragma once

#include "chart/ProjectStem.h"
#include "playback/AudioOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace brisola::test {

// Either player behind what the tests ask of both alike.
struct AnyPlayer {
    // The lambdas capture the raw pointer, not this `shared_ptr`, so they may be called only while
    // some copy of this pointer keeps the engine alive.
    std::shared_ptr<QObject> engine;
    std::function<void()> play;
    std::function<void()> pause;
    std::function<bool()> isPlaying;
    std::function<bool()> isLoading;
    std::function<bool()> hasTimer;
    std::function<double()> currentTime;
    std::function<double()> duration;
    std::function<QString()> errorMessage;
    std::function<AudioOutput &()> output;
    std::function<AudioGraph &()> graph;
    bool logsStartFailures = false; // only the practice player logs a failed start
};

// `logsStartFailures` is true only when the type is exactly `PracticePlaybackEngine`.
template <typename Engine> AnyPlayer anyPlayer(std::shared_ptr<Engine> engine)
{
    Engine *e = engine.get();
    return {engine,
            [e] { e->play(); },
            [e] { e->pause(); },
            [e] { return e->isPlaying(); },
            [e] { return e->isLoading(); },
            [e] { return e->hasTimer(); },
            [e] { return e->currentTime(); },
            [e] { return e->duration(); },
            [e] { return e->errorMessage(); },
            [e]() -> AudioOutput & { return e->output(); },
            [e]() -> AudioGraph & { return e->graph(); },
            std::is_same_v<Engine, PracticePlaybackEngine>};
}

// The stems player (with the file as its one stem) or the practice player, on this output, loaded.
inline AnyPlayer openPlayer(bool stems, std::unique_ptr<AudioOutput> output, const QString &path)
{
    if (stems) {
        auto engine = std::make_shared<StemsPlaybackEngine>(std::move(output));
        // The stem list has a single entry, named "vocals", pointing at the file's URL.
        engine->load({ProjectStem{QStringLiteral("vocals"), QUrl::fromLocalFile(path)}}, std::nullopt,
                     std::nullopt);
        return anyPlayer(engine);
    }
    auto engine = std::make_shared<PracticePlaybackEngine>(std::move(output));
    engine->load(path, {}, {});
    return anyPlayer(engine);
}

} // namespace brisola::test
