#pragma once

#include <QtGlobal>

#include <cstddef>

namespace brisola {

// What the application reads of the engine's files, what one chart may hold and how long a song
// the players open. The chart store and the library scanner both take their caps from here, so a
// file one of them reads the other reads too.
struct SourceLimits {
    qint64 tempoFileBytes = 32 * 1024 * 1024;
    qint64 chordsFileBytes = 8 * 1024 * 1024;
    qint64 scoreFileBytes = 64 * 1024 * 1024;

    // The longest song a chart is made for: two hours at 300 BPM is 36,000 beats, and at worst
    // every beat is a bar of its own.
    std::size_t chartBeats = 36'000;
    std::size_t chartBars = 36'000;
    // A chord on every half beat of the widest bar (64 beats).
    std::size_t chordsPerBar = 128;

    // The longest song the players open: what the engine analyses, so that every song it made a
    // chart for plays, while a song's decoded samples stay within what the cache folder can hold.
    int songSeconds = 2 * 60 * 60;
    // What one song's samples may hold in memory when the cache folder has no room for them: about
    // an hour and a half of 16-bit stereo at 48 kHz, a fair share of an ordinary desktop's memory.
    std::size_t songMemoryBytes = std::size_t(1) << 30;

    // The limits in force: the defaults, unless a test lowered them.
    static const SourceLimits &current();
};

// Lowers the limits while it lives, so that tests can show a refusal with small inputs.
class ScopedSourceLimits {
public:
    explicit ScopedSourceLimits(const SourceLimits &limits);
    ~ScopedSourceLimits();

    ScopedSourceLimits(const ScopedSourceLimits &) = delete;
    ScopedSourceLimits &operator=(const ScopedSourceLimits &) = delete;

private:
    SourceLimits m_previous;
};

} // namespace brisola
