/*
 * Checks an engine reply and the files it names. A status other than 200 becomes an error carrying
 * the reply's text, with the token masked and the length cut. Otherwise the body is decoded and
 * each path is placed under the engine root. Each named file must then exist and, after links are
 * resolved, be a plain file inside that root. The first check that fails throws, so callers only
 * see replies that passed every check.
 */
#include "engine/EngineResults.h"

#include "core/BoundedFile.h"
#include "engine/EngineError.h"
#include "engine/EngineJobProtocol.h"
#include "engine/EngineText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace brisola::EngineResults {

namespace {

const QString kInvalidOutputPath = QStringLiteral("The engine returned an invalid output path");
const QString kInvalidStemPath = QStringLiteral("The engine returned an invalid stem path");
// A quality report is a few lines of JSON.
constexpr qint64 kQualityReportLimit = 4 * 1024 * 1024;

// The engine names files under its root, but a symbolic link there could point anywhere; what the
// caller copies must really lie under the root and be a plain file.
bool isPlainFileUnderRoot(const QString &path, const QString &root)
{
    // canonicalFilePath resolves every link and returns empty for a path that does not exist, so a
    // missing file or root counts as not under the root.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The added slash keeps "/w/engine2/a" from counting as under "/w/engine", and rejects the
    // root itself.
    if (canonicalRoot.isEmpty() || canonical.isEmpty() ||
        !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return false;
    // stat runs on the resolved path, and S_ISREG rejects folders, devices and pipes.
    struct stat info {};
    return ::stat(QFile::encodeName(canonical).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file beside the PDF: absent, or a plain file under the root.
std::optional<QString> besideFile(const QString &folder, const QString &name, const QString &root)
{
    const QString path = QDir(folder).filePath(name);
    // A dangling link does not exist by this test, so it counts as absent. A file that is present
    // but outside the root throws instead of being ignored.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    if (!isPlainFileUnderRoot(path, root))
        throw EngineError::renderFailed(kInvalidOutputPath);
    return path;
}

QString replyText(const QByteArray &body, const QString &fallback, const QString &token)
{
    // A body that is not valid UTF-8 is replaced whole by the fallback, and the result is then
    // masked and cut.
    return EngineText::fromReply(EngineText::utf8(body).value_or(fallback), token);
}

bool isValidStemName(const QString &name)
{
    // Rejecting empty names, ".", "..", slashes and NUL keeps a name joined to a folder inside
    // that folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

std::optional<QString> resolveOutputPath(const QString &path, const QString &root)
{
    // For example, " /jobs/./a.pdf " with root "/w/" splits into "jobs", "." and "a.pdf", and
    // becomes "/w/jobs/a.pdf". "a/../b" and "///" give nothing. Only the ends are trimmed, and
    // links are not examined here.
    const QStringList pieces = path.trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.contains(QLatin1String("..")))
        return std::nullopt;
    QString result = QDir::cleanPath(root);
    for (const QString &piece : pieces) {
        if (piece != QLatin1String("."))
            result += QLatin1Char('/') + piece;
    }
    return QDir::cleanPath(result);
}

RenderedSheet renderResult(const JobReply &reply, const QString &root, const QString &token)
{
    // Only 200 counts as success; any other status, including other 2xx codes, shows the body as
    // the error.
    if (reply.httpStatus != 200)
        throw EngineError::renderFailed(replyText(reply.body, QStringLiteral("Render failed"), token));
    const auto response = EngineJobProtocol::decodeRender(reply.body);
    const auto pdf = resolveOutputPath(response.pdf, root);
    const auto mscx = resolveOutputPath(response.mscx, root);
    // The checks run in a fixed order: path shape first, then existence with its own message, then
    // the resolved location and file type.
    if (!pdf || !mscx)
        throw EngineError::renderFailed(kInvalidOutputPath);
    if (!QFileInfo::exists(*pdf) || !QFileInfo::exists(*mscx))
        throw EngineError::renderFailed(
            QStringLiteral("The engine finished without creating the PDF or the MSCX file"));
    if (!isPlainFileUnderRoot(*pdf, root) || !isPlainFileUnderRoot(*mscx, root))
        throw EngineError::renderFailed(kInvalidOutputPath);

    // The side files are looked up in the PDF's folder, not in the MSCX file's folder.
    const QString folder = QFileInfo(*pdf).path();
    // The quality report is optional: without it, no quality check takes place. A report that
    // exists but cannot be read fails the job with the reader's reason.
    if (const auto qualityPath = besideFile(folder, QStringLiteral("quality.json"), root)) {
        QString reason;
        const std::optional<QByteArray> bytes = readBoundedFile(*qualityPath, kQualityReportLimit, &reason);
        if (!bytes)
            throw EngineFileError(
                QStringLiteral("The chart's quality report could not be read: %1").arg(reason));
        const auto report = EngineJobProtocol::decodeQualityReport(*bytes);
        // The report's errors are joined with "; " into one message.
        if (!report.passed)
            throw EngineError::renderFailed(QStringLiteral("The chart did not pass quality control: ") +
                                            report.errors.join(QStringLiteral("; ")));
    }
    // The chords and metro files are optional. Each is nothing when absent, but present and
    // outside the root it fails the whole render.
    return RenderedSheet{*pdf, *mscx, besideFile(folder, QStringLiteral("chords.txt"), root),
                         besideFile(folder, QStringLiteral("metro.json"), root)};
}

std::map<QString, QString> stemsResult(const JobReply &reply, const QString &root, const QString &token)
{
    if (reply.httpStatus != 200)
        throw EngineError::renderFailed(
            replyText(reply.body, QStringLiteral("The tracks could not be separated"), token));
    const auto response = EngineJobProtocol::decodeStems(reply.body);
    std::map<QString, QString> stems;
    // Any single bad entry fails the whole job rather than being skipped.
    for (const auto &[name, path] : response.stems) {
        // The name becomes a file name in the project's stems folder.
        if (!isValidStemName(name))
            throw EngineError::renderFailed(kInvalidStemPath);
        const auto resolved = resolveOutputPath(path, root);
        if (!resolved || !QFileInfo::exists(*resolved) || !isPlainFileUnderRoot(*resolved, root))
            throw EngineError::renderFailed(kInvalidStemPath);
        stems[name] = *resolved;
    }
    // A reply with a valid but empty stem list still counts as a failure.
    if (stems.empty())
        throw EngineError::renderFailed(QStringLiteral("The engine produced no stems"));
    return stems;
}

QList<EngineSection> sectionsResult(const JobReply &reply, const QString &token)
{
    // Unlike the other results, an error reply here is decoded as JSON and only its "error" text
    // is shown. A body that does not decode gives the fixed text instead.
    if (reply.httpStatus != 200) {
        QString text;
        try {
            text = EngineText::fromReply(EngineJobProtocol::decodeErrorBody(reply.body).error, token);
        } catch (const EngineDecodingError &) {
            text = QStringLiteral("The sections could not be analyzed");
        }
        throw EngineError::renderFailed(text);
    }
    // A successful reply names no files, so no path checks apply.
    return EngineJobProtocol::decodeSections(reply.body).sections;
}

} // namespace brisola::EngineResults
