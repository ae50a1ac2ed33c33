/*
 * Picks the folder for the engine's log and turns each failure reported by the private-file
 * helpers into an EngineFileError. The message names the failed step, the path in native form and
 * the system's text for the error number.
 */
#include "engine/EngineLog.h"

#include "engine/EngineError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QStandardPaths>

#include <cstring>

namespace brisola::EngineLog {

namespace {

// Builds "The engine log <what> <path>: <system text>", where the system text is strerror of the
// saved error number. Because it never returns, the switch cases below need no break.
[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw EngineFileError(
        QStringLiteral("The engine log %1 %2: %3")
            .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

QString defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative runtime folder would resolve against the current working folder, so it is ignored
    // and the cache folder is used instead.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(QStringLiteral("brisola"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("brisola"));
}

void preparePrivateFolder(const QString &folder)
{
    using Step = PrivateFiles::Failure::Step;
    const auto failure = PrivateFiles::preparePrivateFolder(folder);
    if (!failure)
        return;
    // Both notPrivate and notPlain give the same message: either way, the existing entry cannot
    // serve as this user's private folder.
    switch (failure->step) {
    case Step::create:
        fail(QStringLiteral("folder cannot be created at"), folder, failure->error);
    case Step::inspect:
        fail(QStringLiteral("folder cannot be read at"), folder, failure->error);
    case Step::notPrivate:
    case Step::notPlain:
        fail(QStringLiteral("folder is not a private folder at"), folder, failure->error);
    case Step::changeMode:
        fail(QStringLiteral("folder cannot be made private at"), folder, failure->error);
    }
}

void createEmpty(const QString &path)
{
    using Step = PrivateFiles::Failure::Step;
    const auto failure = PrivateFiles::createEmptyPrivateFile(path);
    if (!failure)
        return;
    // A file that cannot be inspected after opening is reported as not created, since no usable
    // log exists in either case.
    switch (failure->step) {
    case Step::create:
    case Step::inspect:
        fail(QStringLiteral("cannot be created at"), path, failure->error);
    case Step::notPlain:
    case Step::notPrivate:
        fail(QStringLiteral("is not a plain file at"), path, failure->error);
    case Step::changeMode:
        fail(QStringLiteral("cannot be made private at"), path, failure->error);
    }
}

QByteArray readTail(const QString &path, qint64 maxBytes)
{
    return PrivateFiles::readTail(path, maxBytes);
}

} // namespace brisola::EngineLog
