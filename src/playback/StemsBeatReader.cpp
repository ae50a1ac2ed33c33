/*
 * Turns the engine's tempo file into beat times plus the indexes of the beats that sit on a
 * downbeat. Reading is capped at the configured tempo-file size, and a JSON error or a non-object
 * top level gives no result instead of an exception.
 */
#include "playback/StemsBeatReader.h"

#include "chart/TempoFile.h"
#include "core/BoundedFile.h"
#include "core/SourceLimits.h"

#include <algorithm>
#include <cmath>

namespace brisola::StemsBeatReader {

std::optional<StemsBeats> parseBeats(const QByteArray &json)
{
    nlohmann::json root;
    try {
        root = TempoFile::parse(json);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    if (!root.is_object())
        return std::nullopt;
    const nlohmann::json &payload = TempoFile::payload(root);

    StemsBeats result;
    result.beats = TempoFile::objectTimes(TempoFile::member(&payload, "beats"));
    std::vector<double> downbeats = TempoFile::objectTimes(TempoFile::member(&payload, "downbeats"));
    // A NaN downbeat would break the ordering that sort and lower_bound need, so non-finite times
    // go first.
    std::erase_if(downbeats, [](double d) { return !std::isfinite(d); });
    std::sort(downbeats.begin(), downbeats.end());
    // Sorted downbeats make the nearest-neighbour test logarithmic; a long file stays cheap.
    for (std::size_t i = 0; i < result.beats.size(); ++i) {
        const double b = result.beats[i];
        // lower_bound gives the first downbeat not before the beat, and only it and the one before
        // can be nearest. Example: downbeats 1.0 and 2.0, beat 1.98: next is 2.0, 0.02 < 0.05, so
        // the beat is marked.
        const auto next = std::lower_bound(downbeats.begin(), downbeats.end(), b);
        const bool near = (next != downbeats.end() && std::abs(*next - b) < kDownbeatTolerance) ||
                          (next != downbeats.begin() && std::abs(*std::prev(next) - b) < kDownbeatTolerance);
        if (near)
            result.downbeatIndexes.insert(int(i));
    }
    return result;
}

std::optional<StemsBeats> readBeats(const QString &path)
{
    const std::optional<QByteArray> bytes = readBoundedFile(path, SourceLimits::current().tempoFileBytes);
    if (!bytes)
        return std::nullopt;
    return parseBeats(*bytes);
}

} // namespace brisola::StemsBeatReader
