#pragma once

#include <QtGlobal>

#include <cstddef>

namespace brisola {

// What the application reads of the engine's files and what one chart may hold. The chart store
// and the library scanner both take their caps from here, so a file one of them reads the other
// reads too.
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
