/*
 * Encodes, decodes, reads and writes the project-folders JSON file, and moves an unreadable one
 * aside. Reading bounds the size, decodes a top-level array of folders and reports the file as
 * missing, unreadable or decoded. Writing creates the parent folder and replaces the file
 * atomically, and encoding produces compact JSON with every slash escaped.
 */
#include "library/ProjectFoldersFile.h"

#include "core/AtomicFile.h"
#include "core/BoundedFile.h"
#include "library/LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace brisola::ProjectFoldersFile {

namespace {
// Size bound passed to readBoundedFile for the whole file.
constexpr qint64 kFileLimit = 64 * 1024 * 1024;
}

QString standardPath()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to a Documents folder under the home directory when the platform gives no
    // documents location.
    if (documents.isEmpty())
        documents = QDir::home().filePath(QStringLiteral("Documents"));
    return QDir(documents).filePath(QStringLiteral("Brisola/project-folders.json"));
}

std::optional<QByteArray> encode(const std::vector<BrizCollection> &folders)
{
    try {
        nlohmann::json array = nlohmann::json::array();
        for (const BrizCollection &folder : folders)
            array.push_back(toJson(folder));
        // Compact output, with non-ASCII text kept as UTF-8 and invalid UTF-8 replaced rather than
        // thrown on.
        const std::string text = array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // A slash can only occur inside a string in JSON text, so escaping every one keeps the
        // document valid and gives the "\/" form the file has always had.
        QByteArray bytes;
        // Reserves an eighth more than the text for the added backslashes; more slashes just grow
        // the array.
        bytes.reserve(static_cast<qsizetype>(text.size() + text.size() / 8));
        for (const char c : text) {
            if (c == '/')
                bytes.append('\\');
            bytes.append(c);
        }
        return bytes;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<std::vector<BrizCollection>> decode(const QByteArray &bytes)
{
    try {
        const nlohmann::json array = nlohmann::json::parse(bytes.begin(), bytes.end());
        // Valid JSON that is not an array is rejected, like text that does not parse.
        if (!array.is_array())
            return std::nullopt;
        std::vector<BrizCollection> folders;
        folders.reserve(array.size());
        // An exception from any element rejects the whole file, so a partial list is never
        // returned.
        for (const nlohmann::json &element : array)
            folders.push_back(brizCollectionFromJson(element));
        return folders;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

Reading read(const QString &path)
{
    const QFileInfo info(path);
    // A dangling symbolic link is not missing: it goes on to the read, which fails, and is
    // reported as unreadable.
    if (!info.exists() && !info.isSymLink())
        return {ReadOutcome::missing, {}};
    const std::optional<QByteArray> bytes = readBoundedFile(path, kFileLimit);
    if (!bytes)
        return {ReadOutcome::unreadable, {}};
    std::optional<std::vector<BrizCollection>> folders = decode(*bytes);
    if (!folders)
        return {ReadOutcome::unreadable, {}};
    return {ReadOutcome::decoded, std::move(*folders)};
}

bool write(const QString &path, const QByteArray &bytes)
{
    return write(path, bytes, nullptr);
}

bool write(const QString &path, const QByteArray &bytes, QString *reason)
{
    // Result ignored; a missing parent then surfaces as the atomic write's failure text.
    LibraryFiles::makePath(QFileInfo(path).absolutePath());
    const QString failure = writeFileAtomically(path, bytes);
    if (reason)
        *reason = failure;
    return failure.isEmpty();
}

std::optional<QString> setAside(const QString &path, const QDateTime &now)
{
    const QString base =
        path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    // Appends -2, -3 and so on until the name is free, counting dangling links as taken. An
    // earlier set-aside file from the same second is therefore never overwritten by the rename.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    // The rename moves the path itself, a link rather than its target; on failure the result is
    // none.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return std::nullopt;
    return target;
}

} // namespace brisola::ProjectFoldersFile
