#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace brisola {

// The stems player's metronome source: beat times and which of them are downbeats, read from the
// engine's tempo file, by the tempo file's narrow reading: only "initial", "beats", "downbeats"
// and "t" are read, and anything unexpected simply yields no times.
struct StemsBeats {
    std::vector<double> beats;     // seconds, in file order
    std::set<int> downbeatIndexes; // indexes into beats
    bool operator==(const StemsBeats &) const = default;
};

namespace StemsBeatReader {

// A beat counts as a downbeat when some downbeat time lies less than this far from it.
constexpr double kDownbeatTolerance = 0.05;

// None when the file cannot be read (not a regular file, larger than the engine ever writes), is
// not JSON or its top level is not an object; otherwise the beats (possibly none) and the
// downbeat indexes.
std::optional<StemsBeats> readBeats(const QString &path);
std::optional<StemsBeats> parseBeats(const QByteArray &json);

} // namespace StemsBeatReader

} // namespace brisola
