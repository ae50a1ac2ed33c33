#pragma once

#include <QString>

#include <cstdint>

struct archive;

namespace brisola {

// Unpacks a release archive (.tar.gz) into an empty staging folder, a piece at a time so the
// caller can show progress between pieces. Only folders, regular files and links that stay
// inside the folder are written; absolute paths, "..", devices, FIFOs, hard links and anything
// written through a link are refused. Folders get 0755, files 0644 (0755 when executable).
class UpdateArchive {
public:
    // Throws UpdateError when the archive or the staging folder cannot be opened.
    UpdateArchive(const QString &archivePath, const QString &stagingFolder);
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

    ::archive *m_archive = nullptr;
    int m_root = -1;
    int m_file = -1;
    std::int64_t m_archiveSize = 0;
    QString m_entryPath;
    bool m_done = false;
};

} // namespace brisola
