#pragma once

#include <QString>

#include <compare>
#include <optional>
#include <vector>

namespace brisola {

// A release's version: dot-separated whole numbers with an optional "-suffix" that marks a
// pre-release. "v1.4" is 1.4; 1.2 equals 1.2.0; 1.10 is newer than 1.9; 2.0-beta sorts before 2.0.
class ReleaseVersion {
public:
    // None when the text is not such a version.
    static std::optional<ReleaseVersion> parse(const QString &text);

    std::strong_ordering operator<=>(const ReleaseVersion &other) const;
    bool operator==(const ReleaseVersion &other) const { return (*this <=> other) == 0; }

private:
    std::vector<unsigned long long> m_parts;
    QString m_suffix; // empty for a release
};

} // namespace brisola
