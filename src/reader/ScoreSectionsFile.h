#pragma once

#include "reader/ScoreSection.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace brisola {

// The project's "sections.json": a compact JSON array of section objects.
namespace ScoreSectionsFile {

inline constexpr auto fileName = "sections.json";
// Far above any real list; a larger file is treated as damaged rather than read.
inline constexpr qint64 maxFileSize = 4 * 1024 * 1024;

// Bounds beyond this many points (either way) are no box on any page.
inline constexpr double maxCoordinate = 100000;

QString path(const QString &projectFolder);

// Nothing when any element is invalid or the bytes are no array: the whole file is rejected.
// Elements on a negative page, with bounds that are not finite, positive-sized and within
// maxCoordinate, or repeating an earlier id (the first wins) are left out of the list.
std::optional<std::vector<ScoreSection>> decode(const QByteArray &bytes);
// Nothing when a value cannot be written faithfully (a non-finite number).
std::optional<QByteArray> encode(const std::vector<ScoreSection> &sections);

// The folder's list, or nothing when the file is missing, unreadable or damaged.
std::optional<std::vector<ScoreSection>> load(const QString &projectFolder);

// Replaces the file with the list. A file that is present but does not decode is first copied
// aside as "sections.json.damaged-<UTC time>" (never over an earlier copy); when that copy fails,
// nothing is written. Returns whether the new list was written.
bool save(const QString &projectFolder, const std::vector<ScoreSection> &sections);

} // namespace ScoreSectionsFile
} // namespace brisola
