#pragma once

#include "chart/BrizProject.h"
#include "library/LibraryFiles.h"
#include "library/ProjectMetadata.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace brisola {

// Rebuilds the library from its folders on disk: every direct sub-folder of the root that holds a
// chart PDF, a score, a chords file, a tempo file or a chart document is one transcription. Keeps
// no state between scans and writes nothing but the root folder itself.
struct ProjectScanner {
    QString defaultRoot;

    // Seams for tests: the folder dates (birth times cannot be set) and the scan's "now".
    // Empty means the file system and the system clock.
    std::function<LibraryFiles::FolderDates(const QString &folder)> dateReader{};
    std::function<QDateTime()> clock{};

    // "Brisola/Library" under the user's data folder.
    static QString standardRoot();

    // The transcriptions under `root` (else `defaultRoot`), newest first; equal dates keep the
    // listing order. Creates the root when missing. Throws LibraryError when the root cannot be
    // created or listed; anything unreadable below it is skipped.
    std::vector<BrizProject> scan(const std::optional<QString> &root = std::nullopt) const;

    // The record of one folder, or none when it is no transcription or cannot be listed.
    std::optional<BrizProject> project(const QString &folder) const;

    // Duration, tempo and key from the tempo file and the chords file; never fails. The key is the
    // first chord's root and mode, or, when the score gives a key signature, that key in the
    // chord's mode.
    static ProjectMetadata metadata(const std::optional<QString> &metroPath,
                                    const std::optional<QString> &chordsPath,
                                    const std::optional<QString> &scorePath = std::nullopt);

    // The title without the product's export decorations and a leading track number; the input
    // itself when nothing would be left.
    static QString cleanTitle(const QString &title);

    // The kind label of a transcription folder: the trimmed text of its ".brisola-kind" file, or
    // "Chart" when that is missing, unreadable, not UTF-8 or blank.
    static QString kindLabel(const QString &folder);

    // The artist of every scanned record (the import writes the same).
    static QString artist() { return QStringLiteral("Local"); }
};

} // namespace brisola
