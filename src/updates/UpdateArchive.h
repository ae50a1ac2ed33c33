#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

struct archive;

namespace brisola {

// Unpacks a release archive (.tar.gz) into an empty staging folder, a piece at a time so the
// caller can show progress between pieces. Only folders, regular files and links that stay
// inside the folder are written; absolute paths, "..", devices, FIFOs, hard links and anything
// written through a link are refused. A link stays inside when its target, resolved through the
// archive's other links as the system would, never climbs above the folder. Folders get 0755,
// files 0644 (0755 when executable). The unpacked size and the number of entries are bounded.
class UpdateArchive {
public:
    struct Limits {
        std::uint64_t unpackedBytes = 0;
        std::uint64_t entries = 0;

        // A release tree compresses a few times over; far more is a bomb, not a release.
        static Limits forArchive(std::uint64_t archiveBytes);
    };

    // Throws UpdateError when the archive or the staging folder cannot be opened. Without limits,
    // those for the archive's size apply.
    UpdateArchive(const QString &archivePath, const QString &stagingFolder,
                  std::optional<Limits> limits = std::nullopt);
    ~UpdateArchive();
    UpdateArchive(const UpdateArchive &) = delete;
    UpdateArchive &operator=(const UpdateArchive &) = delete;

    // Unpacks up to about `budget` bytes; true while more remains. Throws UpdateError.
    bool step(std::int64_t budget = 4 * 1024 * 1024);
    // The share of the archive read so far, 0 to 1.
    double progress() const;

private:
    void startEntry();
    bool copyData(std::int64_t &budget);
    int openParent(const QString &path, QString &leaf);
    // Where a link in `folder` (components below the staging folder) pointing at `target` leads;
    // none when it climbs above the staging folder or goes round in circles.
    std::optional<QStringList> resolveLink(QStringList folder, const QString &target, int &hops) const;
    // Every link again, now that all are known (one may lead through a later one).
    void checkLinks() const;

    ::archive *m_archive = nullptr;
    int m_root = -1;
    int m_file = -1;
    std::int64_t m_archiveSize = 0;
    QString m_entryPath;
    bool m_done = false;
    Limits m_limits;
    std::uint64_t m_entries = 0;
    std::uint64_t m_unpackedBefore = 0; // by the files before the one being written
    std::uint64_t m_fileEnd = 0;        // the end of the file being written
    // Each link by its path, with the target it was written with.
    std::map<QString, QString> m_links;
};

} // namespace brisola
