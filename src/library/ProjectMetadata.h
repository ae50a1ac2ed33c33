#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace brisola {

// What a transcription's list entry shows of its engine files: duration and tempo from the tempo
// file, the key from the first chord of the chords file.
struct ProjectMetadata {
    std::optional<double> duration{};   // seconds
    std::optional<std::int64_t> bpm{};  // beats per minute, within a plausible range
    QString key = QStringLiteral("--"); // "--" when no key could be read

    friend bool operator==(const ProjectMetadata &, const ProjectMetadata &) = default;
};

} // namespace brisola
