#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace brisola {

// One song section found by the engine.
struct EngineSection {
    double start = 0; // seconds from the beginning of the audio
    QString title;

    bool operator==(const EngineSection &) const = default;

    // Strict form: "start" a number and "title" a string, both required; other keys ignored.
    // Throws EngineDecodingError.
    static EngineSection fromJson(const nlohmann::json &object);
};

} // namespace brisola
