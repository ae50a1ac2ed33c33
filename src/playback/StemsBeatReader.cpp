#include "playback/StemsBeatReader.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace brisola::StemsBeatReader {

namespace {

// The number under "t" of each object of an array of objects; any other shape gives no times.
std::vector<double> times(const nlohmann::json &payload, const char *key)
{
    std::vector<double> result;
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_array())
        return result;
    for (const auto &item : *found) {
        if (!item.is_object())
            return {};
    }
    for (const auto &item : *found) {
        const auto t = item.find("t");
        if (t != item.end() && t->is_number())
            result.push_back(t->get<double>());
    }
    return result;
}

} // namespace

std::optional<StemsBeats> parseBeats(const QByteArray &json)
{
    const nlohmann::json root =
        nlohmann::json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto initial = root.find("initial");
    const nlohmann::json &payload = initial != root.end() && initial->is_object() ? *initial : root;

    StemsBeats result;
    result.beats = times(payload, "beats");
    std::vector<double> downbeats = times(payload, "downbeats");
    std::erase_if(downbeats, [](double d) { return !std::isfinite(d); });
    std::sort(downbeats.begin(), downbeats.end());
    // Sorted downbeats make the nearest-neighbour test logarithmic; a long file stays cheap.
    for (std::size_t i = 0; i < result.beats.size(); ++i) {
        const double b = result.beats[i];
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseBeats(file.readAll());
}

} // namespace brisola::StemsBeatReader
