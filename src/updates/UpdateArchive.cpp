/*
 * Unpacks a gzip tar archive through libarchive into a staging folder that is opened once as a
 * directory handle. Every entry is created relative to that handle, one path component at a time
 * with O_NOFOLLOW. step drives the work: with no file open it reads the next header and makes the
 * folder, file or link, and otherwise it copies the open file's data blocks. Links are checked as
 * they are written against the links seen so far, and again at the end against all of them. Entry
 * count and unpacked bytes are checked against the limits as they grow, and any refusal is thrown
 * as UpdateError.
 */
#include "updates/UpdateArchive.h"

#include "updates/Updater.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola {

namespace {

UpdateError damaged()
{
    return UpdateError(QStringLiteral("The update archive is damaged, so it was not installed."));
}

UpdateError refused(const QString &path)
{
    return UpdateError(
        QStringLiteral("The update archive holds an entry that is not allowed (%1), so it was not "
                       "installed.")
            .arg(path));
}

// The entry's path as plain components: "./" and empty components dropped; none for an absolute
// path, "..", or an empty path.
std::optional<QStringList> safeComponents(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        parts.append(part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

// True only for paths made entirely of "." and empty parts, such as "./" or ".", which name the
// staging folder itself.
bool isRootFolder(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::all_of(parts.begin(), parts.end(),
                       [](const QString &part) { return part.isEmpty() || part == QLatin1String("."); });
}

UpdateError tooLarge()
{
    return UpdateError(QStringLiteral(
        "The update archive unpacks to more than a release can hold, so it was not installed."));
}

constexpr int maximumLinkHops = 40; // as the system allows

} // namespace

// Allows 32 times the archive's size, kept between 64 MiB and 4 GiB, plus 100,000 entries. A 10
// MiB archive may unpack to 320 MiB, while a 1 MiB archive still gets the 64 MiB floor.
UpdateArchive::Limits UpdateArchive::Limits::forArchive(std::uint64_t archiveBytes)
{
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    return {std::clamp<std::uint64_t>(archiveBytes * 32, 64 * mebibyte, 4096 * mebibyte), 100'000};
}

UpdateArchive::UpdateArchive(const QString &archivePath, const QString &stagingFolder,
                             std::optional<Limits> limits)
{
    m_archiveSize = QFileInfo(archivePath).size();
    // A negative size is raised to zero before the default limits are derived; the same size is
    // later the denominator of progress().
    m_limits = limits.value_or(Limits::forArchive(std::uint64_t(std::max<std::int64_t>(m_archiveSize, 0))));
    // O_NOFOLLOW makes the open fail when a link stands in the staging folder's place; every later
    // entry is created relative to this handle.
    m_root =
        ::open(QFile::encodeName(stagingFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_root < 0)
        throw UpdateError(QStringLiteral("Brisola could not prepare the folder for the update."));
    m_archive = archive_read_new();
    archive_read_support_filter_gzip(m_archive);
    archive_read_support_format_tar(m_archive);
    // Only the gzip filter and the tar format are enabled. A failure to open is reported as a
    // damaged archive.
    if (archive_read_open_filename(m_archive, QFile::encodeName(archivePath).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        throw damaged();
}

// Closes whichever handles are still open, so an exception thrown mid-unpack leaves no descriptor
// behind once the object is destroyed.
UpdateArchive::~UpdateArchive()
{
    if (m_file >= 0)
        ::close(m_file);
    if (m_root >= 0)
        ::close(m_root);
    if (m_archive)
        archive_read_free(m_archive);
}

double UpdateArchive::progress() const
{
    // A finished unpack, or a size of zero or less, counts as complete, which also avoids dividing
    // by zero. Otherwise progress is the bytes libarchive has read from the file over the file's
    // size, capped at 1.
    if (m_done || m_archiveSize <= 0)
        return 1.0;
    const double read = double(archive_filter_bytes(m_archive, -1));
    return std::min(read / double(m_archiveSize), 1.0);
}

bool UpdateArchive::step(std::int64_t budget)
{
    while (!m_done && budget > 0) {
        if (m_file >= 0) {
            if (!copyData(budget))
                continue;
        } else {
            startEntry();
            // Each header is charged 512 bytes, one tar header block, so a long run of empty
            // entries still ends the step. When copyData reaches a file's end, the loop goes on to
            // the next header.
            budget -= 512;
        }
    }
    return !m_done;
}

int UpdateArchive::openParent(const QString &path, QString &leaf)
{
    // Starts from a duplicate of the root handle, so the caller can close the returned handle
    // without losing m_root. For "a/b/c" it makes and opens a, then a/b, and returns a/b's handle
    // with leaf set to "c".
    const auto parts = safeComponents(path);
    if (!parts)
        throw refused(path);
    int dir = ::dup(m_root);
    for (qsizetype i = 0; i + 1 < parts->size(); ++i) {
        const QByteArray name = QFile::encodeName(parts->at(i));
        // An existing folder is reused. EEXIST also covers a file or link of that name, which the
        // O_NOFOLLOW directory open below then refuses.
        if (::mkdirat(dir, name.constData(), 0755) != 0 && errno != EEXIST) {
            ::close(dir);
            throw damaged();
        }
        // O_NOFOLLOW: nothing is ever written through a link, wherever it points.
        const int next = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0)
            throw refused(path);
        ::fchmod(next, 0755); // whatever the umask
        dir = next;
    }
    leaf = parts->last();
    return dir;
}

void UpdateArchive::startEntry()
{
    archive_entry *entry = nullptr;
    const int status = archive_read_next_header(m_archive, &entry);
    if (status == ARCHIVE_EOF) {
        // Every link is checked again before the unpack counts as done, so a link that leads out
        // through a later link still throws from step.
        checkLinks();
        m_done = true;
        return;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
        throw damaged();
    // The count is checked before anything is created, so the entry over the limit leaves nothing
    // on disk.
    if (++m_entries > m_limits.entries)
        throw tooLarge();
    const char *rawPath = archive_entry_pathname(entry);
    m_entryPath = rawPath ? QString::fromUtf8(rawPath) : QString();
    // Hard links are refused whatever they point at.
    if (archive_entry_hardlink(entry))
        throw refused(m_entryPath);
    const auto type = archive_entry_filetype(entry);
    // The archive's own root folder ("./") needs nothing.
    if (type == AE_IFDIR && isRootFolder(m_entryPath))
        return;
    QString leaf;
    const int parent = openParent(m_entryPath, leaf);
    const QByteArray name = QFile::encodeName(leaf);
    if (type == AE_IFDIR) {
        if (::mkdirat(parent, name.constData(), 0755) != 0 && errno != EEXIST) {
            ::close(parent);
            throw damaged();
        }
        const int folder =
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(parent);
        if (folder < 0)
            throw refused(m_entryPath);
        ::fchmod(folder, 0755);
        ::close(folder);
    } else if (type == AE_IFREG) {
        // Only the executable bits are taken from the archive: any of them gives 0755 and none
        // gives 0644. Setuid, setgid and sticky bits are dropped.
        const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
        // O_EXCL with O_NOFOLLOW refuses any name already present, including a link or a file from
        // an earlier entry of the same path, rather than writing into it.
        m_file =
            ::openat(parent, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        ::close(parent);
        if (m_file < 0)
            throw refused(m_entryPath);
        ::fchmod(m_file, mode);
        m_fileEnd = 0;
    } else if (type == AE_IFLNK) {
        const char *rawTarget = archive_entry_symlink(entry);
        const QString target = rawTarget ? QString::fromUtf8(rawTarget) : QString();
        // openParent would already have thrown for a path without components, so the dereference
        // holds. The link's own name is dropped to get the folder its target is resolved from.
        QStringList at = *safeComponents(m_entryPath);
        const QString path = at.join(QLatin1Char('/'));
        at.removeLast();
        int hops = 0;
        // This check sees only the links written so far; a target that leads through a later
        // entry's link is caught by checkLinks at the end.
        const bool inside = resolveLink(at, target, hops).has_value();
        const bool made =
            inside && ::symlinkat(QFile::encodeName(target).constData(), parent, name.constData()) == 0;
        ::close(parent);
        if (!made)
            throw refused(m_entryPath);
        m_links.emplace(path, target);
    } else {
        ::close(parent);
        // Devices, FIFOs, sockets and every other entry type are refused.
        throw refused(m_entryPath);
    }
}

std::optional<QStringList> UpdateArchive::resolveLink(QStringList folder, const QString &target,
                                                      int &hops) const
{
    // Works on component lists, not on the disk: ".." pops a component and fails when none is
    // left. For example, a link in "lib" with target "../bin/x" gives ["bin","x"], while "../../x"
    // gives none.
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &part : target.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (folder.isEmpty())
                return std::nullopt;
            folder.removeLast();
            continue;
        }
        folder.append(part);
        // A component that is itself a link goes where that link goes; ".." then climbs from there.
        const auto link = m_links.find(folder.join(QLatin1Char('/')));
        // When the path so far is a known link, its name is replaced by where that link leads,
        // resolved from the link's own folder. hops counts every link followed across the
        // recursion, so a cycle such as a→b, b→a ends once maximumLinkHops is passed.
        if (link == m_links.end())
            continue;
        if (++hops > maximumLinkHops)
            return std::nullopt;
        folder.removeLast();
        const auto resolved = resolveLink(folder, link->second, hops);
        if (!resolved)
            return std::nullopt;
        folder = *resolved;
    }
    return folder;
}

void UpdateArchive::checkLinks() const
{
    for (const auto &[path, target] : m_links) {
        // Stored paths are already normalised, so splitting on "/" and dropping the last part
        // gives the link's folder; hops restarts at zero for each link.
        QStringList folder = path.split(QLatin1Char('/'));
        folder.removeLast();
        int hops = 0;
        if (!resolveLink(folder, target, hops))
            throw refused(path);
    }
}

bool UpdateArchive::copyData(std::int64_t &budget)
{
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    // Returns false only at the open file's end, after closing it and adding its end offset to the
    // running total. A failed close is still reported as damaged.
    const int status = archive_read_data_block(m_archive, &block, &size, &offset);
    if (status == ARCHIVE_EOF) {
        const bool closed = ::close(m_file) == 0;
        m_file = -1;
        m_unpackedBefore += m_fileEnd;
        if (!closed)
            throw damaged();
        return false;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
        throw damaged();
    // The file's end, holes included, counts: a sparse entry takes its whole length once copied.
    if (offset < 0)
        throw damaged();
    // For example, a sparse entry with one 4 KiB block at offset 1 GiB counts as 1 GiB plus 4 KiB
    // against the limit, though only 4 KiB is written.
    m_fileEnd = std::max(m_fileEnd, std::uint64_t(offset) + size);
    if (m_unpackedBefore + m_fileEnd > m_limits.unpackedBytes)
        throw tooLarge();
    const char *bytes = static_cast<const char *>(block);
    std::size_t written = 0;
    // Each block is written at its own offset, so the holes between blocks stay as gaps in the
    // file.
    if (::lseek(m_file, offset, SEEK_SET) < 0)
        throw damaged();
    while (written < size) {
        // Short writes are continued and EINTR is retried; a zero return or any other error fails
        // the unpack.
        const ssize_t n = ::write(m_file, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw UpdateError(QStringLiteral("Brisola could not write the update to the disk."));
        written += std::size_t(n);
    }
    // The extra one keeps zero-size blocks from leaving the budget untouched, so step always makes
    // headway toward ending.
    budget -= std::int64_t(size) + 1;
    return true;
}

} // namespace brisola
