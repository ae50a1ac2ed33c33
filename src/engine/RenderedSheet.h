#pragma once

#include <QString>

#include <optional>

namespace brisola {

// Result of a chart render: absolute paths of files under the engine root that existed when the
// render returned. The caller copies what it keeps.
struct RenderedSheet {
    QString pdf;
    QString mscx;
    std::optional<QString> chords; // "chords.txt" beside the PDF
    std::optional<QString> metro;  // "metro.json" beside the PDF

    bool operator==(const RenderedSheet &) const = default;
};

} // namespace brisola
