/*
 * File helpers for the library built on POSIX calls: listing a folder's names with a cheap type,
 * testing paths without following a final link, creating folder trees, copying a file through a
 * hidden sibling renamed over the target, reading birth and modification times, and splitting a
 * name's extension. Paths pass through QFile::encodeName so each QString maps to the bytes the
 * system calls take. Failures come back as none, as false with a reason, or, from copyReplacing,
 * as a LibraryError.
 */
#include "library/LibraryFiles.h"

#include "core/UuidText.h"
#include "library/LibraryError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola::LibraryFiles {

namespace {

QString systemReason(int code)
{
    return qt_error_string(code);
}

QDateTime fromTimestamp(const struct statx_timestamp &stamp)
{
    // Milliseconds since the epoch; the sub-millisecond part is dropped, e.g. 10 s and 999,999,999
    // ns give 10,999 ms.
    const qint64 ms = static_cast<qint64>(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

} // namespace

std::optional<std::vector<Entry>> list(const QString &folder, QString *error)
{
    const QByteArray encoded = QFile::encodeName(folder);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir) {
        if (error)
            *error = systemReason(errno);
        return std::nullopt;
    }
    std::vector<Entry> entries;
    // readdir reports an error only through errno, which the loop body may set on success.
    for (;;) {
        errno = 0;
        const dirent *item = ::readdir(dir);
        if (!item)
            break;
        const QByteArray raw(item->d_name);
        if (raw == "." || raw == "..")
            continue;
        QString name = QFile::decodeName(raw);
        // A name whose bytes do not survive decoding and encoding again is skipped, since its
        // QString could not reach the same file.
        if (QFile::encodeName(name) != raw)
            continue;
        EntryType type = EntryType::other;
        // Folders are typed from d_type; DT_UNKNOWN stays unknown so the caller can look again,
        // and links and files count as other.
        if (item->d_type == DT_DIR)
            type = EntryType::directory;
        else if (item->d_type == DT_UNKNOWN)
            type = EntryType::unknown;
        entries.push_back({std::move(name), type});
    }
    // Saved before closedir, which may itself change errno.
    const int listError = errno;
    ::closedir(dir);
    if (listError != 0) {
        if (error)
            *error = systemReason(listError);
        return std::nullopt;
    }
    return entries;
}

bool isDirectory(const QString &path)
{
    struct stat info {};
    // lstat, so a link to a folder is not a folder; a missing path gives false.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode);
}

bool makePath(const QString &path, QString *error)
{
    std::error_code code;
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
    std::filesystem::create_directories(target, code);
    // An existing folder is success too; the is_directory check catches a path that exists but is
    // not a folder.
    if (!code && std::filesystem::is_directory(target, code))
        return true;
    // With no error code but no folder, the reason given is ENOTDIR's text.
    if (error) {
        if (code)
            *error = QString::fromStdString(code.message());
        else
            *error = systemReason(ENOTDIR);
    }
    return false;
}

void copyReplacing(const QString &source, const QString &target)
{
    const QFileInfo info(target);
    // Example: target "X/Song.pdf" is written as "X/.<uuid>.pdf"; the hidden sibling in the same
    // folder lets rename replace the target in one step.
    const QString temporary =
        info.dir().filePath(QLatin1Char('.') + uuidText(newUuid()) + QLatin1Char('.') + info.suffix());
    // Removes the sibling on every exit; after a successful rename that name no longer exists.
    const auto cleanUp = qScopeGuard([&] { QFile::remove(temporary); });
    // The message names the user's target and the plain reason; the hidden sibling and the
    // engine's file mean nothing to the user.
    const auto failed = [&](const QString &reason) {
        return LibraryError(
            QStringLiteral("Could not copy to “%1”: %2").arg(QDir::toNativeSeparators(target), reason));
    };
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        throw failed(input.errorString());
    QFile output(temporary);
    // NewOnly refuses to open an existing file, so the copy never writes into another file of that
    // name.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw failed(output.errorString());
    // Copies in 1 MiB chunks; a short write counts as failure.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = input.read(chunk.data(), chunk.size());
        if (n < 0)
            throw failed(input.errorString());
        if (n == 0)
            break;
        if (output.write(chunk.constData(), n) != n)
            throw failed(output.errorString());
    }
    if (!output.flush())
        throw failed(output.errorString());
    output.close();
    // Errors from closing are checked too, not only those from writing.
    if (output.error() != QFileDevice::NoError)
        throw failed(output.errorString());
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        throw LibraryError(
            QStringLiteral("Could not save “%1”: %2").arg(info.fileName(), systemReason(errno)));
    }
}

bool exists(const QString &path)
{
    // lstat, so a dangling link counts as existing.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

FolderDates dates(const QString &path)
{
    FolderDates result;
    struct statx info {};
    // Does not follow a final link; on failure both dates stay empty.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME,
                &info) != 0)
        return result;
    // Each date is set only when the filesystem reports it in the mask.
    if (info.stx_mask & STATX_BTIME)
        result.created = fromTimestamp(info.stx_btime);
    if (info.stx_mask & STATX_MTIME)
        result.modified = fromTimestamp(info.stx_mtime);
    return result;
}

namespace {
// The dot that starts the extension, or -1: not the first character, not the last.
qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Examples: ".bashrc" and "song." give -1; "a.b.mp3" gives the dot before mp3.
    return dot > 0 && dot + 1 < name.size() ? dot : -1;
}
} // namespace

QString extension(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    // "song.mp3" gives "mp3"; a name with no usable dot gives an empty string.
    return dot < 0 ? QString() : name.sliced(dot + 1);
}

QString removingExtension(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

} // namespace brisola::LibraryFiles
