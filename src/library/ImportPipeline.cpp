#include "library/ImportPipeline.h"

#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "core/LogCategories.h"
#include "library/ImportNames.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/ProjectScanner.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <exception>

namespace brisola {

namespace {

QString standardized(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void makeFolder(const QString &path)
{
    QString reason;
    if (!LibraryFiles::makePath(path, &reason))
        throw LibraryError(QStringLiteral("Could not create the folder “%1”: %2").arg(path, reason));
}

} // namespace

ImportPipeline::ImportPipeline(QString libraryRoot, ImportServices services, std::function<QDateTime()> clock)
    : m_libraryRoot(std::move(libraryRoot)), m_services(std::move(services)), m_clock(std::move(clock))
{}

QUrl ImportPipeline::defaultSaveTarget(const QString &documentsFolder, const QString &chartName)
{
    const QString folder = QDir(documentsFolder).filePath(QStringLiteral("Brisola"));
    makeFolder(folder);
    const QString name = ImportNames::fileComponent(chartName) + QStringLiteral(".pdf");
    return QUrl::fromLocalFile(ImportNames::childPath(folder, name));
}

QCoro::Task<std::optional<double>> ImportPipeline::audioDurationSeconds(QString path) const
{
    if (!m_services.measureDuration || path.isEmpty())
        co_return std::nullopt;
    std::optional<double> seconds;
    try {
        QCoro::Task<std::optional<double>> measuring = m_services.measureDuration(path);
        seconds = co_await std::move(measuring);
    } catch (...) {
        // The wizard goes on without a duration.
        qCWarning(libraryLog).noquote()
            << "Measuring the audio's duration failed:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
        co_return std::nullopt;
    }
    if (seconds && (!std::isfinite(*seconds) || *seconds <= 0))
        co_return std::nullopt;
    co_return seconds;
}

QString ImportPipeline::uniqueLibraryFolder(const QString &name) const
{
    // Written as the scan writes it, so the inserted record's id is the one the next reload gives.
    const QString root = QDir::cleanPath(QFileInfo(m_libraryRoot).absoluteFilePath());
    const QString slug = ImportNames::slug(name);
    QString candidate = QDir(root).filePath(slug);
    for (int counter = 2; LibraryFiles::exists(candidate); ++counter)
        candidate = QDir(root).filePath(slug + u'-' + QString::number(counter));
    return candidate;
}

ImportPipeline::SavedSheet ImportPipeline::saveSheet(const RenderedSheet &sheet, const QString &title,
                                                     const QString &savePath) const
{
    const QString fileTitle = ImportNames::fileComponent(title);
    SavedSheet saved;
    saved.folder = uniqueLibraryFolder(title);
    makeFolder(saved.folder);
    makeFolder(QFileInfo(savePath).absolutePath());
    saved.pdfPath = ImportNames::childPath(saved.folder, fileTitle + QStringLiteral(".pdf"));
    LibraryFiles::copyReplacing(sheet.pdf, saved.pdfPath);
    saved.mscxPath = ImportNames::childPath(saved.folder, fileTitle + QStringLiteral(".mscx"));
    LibraryFiles::copyReplacing(sheet.mscx, saved.mscxPath);
    if (standardized(savePath) != standardized(saved.pdfPath))
        LibraryFiles::copyReplacing(sheet.pdf, savePath);
    return saved;
}

void ImportPipeline::writeKindFile(const QString &folder, SheetKind kind)
{
    // The kind only refines the listing: a folder without the file lists as "Chart", so a failed
    // write is let go.
    static_cast<void>(
        writeFileAtomically(QDir(folder).filePath(QStringLiteral(".brisola-kind")), kind.title().toUtf8()));
}

ImportPipeline::ProjectCopies ImportPipeline::copyProjectFiles(const QString &folder, const QString &title,
                                                               const QUrl &audioURL,
                                                               const RenderedSheet &sheet)
{
    // Each of these only adds value: a failure leaves its record field empty.
    const auto copyOptional = [&](const std::optional<QString> &source,
                                  const QString &name) -> std::optional<QString> {
        if (!source)
            return std::nullopt;
        try {
            const QString target = ImportNames::childPath(folder, name);
            LibraryFiles::copyReplacing(*source, target);
            return target;
        } catch (const LibraryError &) {
            return std::nullopt;
        }
    };
    const QString fileTitle = ImportNames::fileComponent(title);
    ProjectCopies copies;
    copies.audio = copyOptional(audioURL.toLocalFile(), audioURL.fileName());
    copies.chords = copyOptional(sheet.chords, fileTitle + QStringLiteral(" Chords.txt"));
    copies.metro = copyOptional(sheet.metro, fileTitle + QStringLiteral(" Metro.json"));
    return copies;
}

void ImportPipeline::brandScore(const QString &mscxPath, const QString &title,
                                const ProjectMetadata &metadata) const
{
    if (!m_services.brandScore)
        return;
    try {
        const std::optional<int> bpm =
            metadata.bpm ? std::optional<int>(static_cast<int>(*metadata.bpm)) : std::nullopt;
        m_services.brandScore(mscxPath, title, bpm);
    } catch (...) {
        // The engine's score stays as it came.
        qCWarning(libraryLog).noquote()
            << "Branding the score failed:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
    }
}

QCoro::Task<> ImportPipeline::writeProjectPDF(BrizProject record) const
{
    if (!m_services.writeProjectPDF)
        co_return;
    try {
        QCoro::Task<void> printing = m_services.writeProjectPDF(std::move(record));
        co_await std::move(printing);
    } catch (...) {
        // The engine's PDF stays in place.
        qCWarning(libraryLog).noquote()
            << "Writing the chart PDF failed:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
    }
}

BrizProject ImportPipeline::record(const SavedSheet &saved, const ProjectCopies &copies, const QString &title,
                                   SheetKind kind, const ProjectMetadata &metadata,
                                   double draftDuration) const
{
    const auto url = [](const std::optional<QString> &path) {
        return path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt;
    };
    BrizProject record;
    record.id = saved.folder;
    record.title = title;
    record.artist = ProjectScanner::artist();
    record.created = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    record.genre = kind.title();
    record.bpm = metadata.bpm;
    record.key = metadata.key;
    record.duration = metadata.duration ? metadata.duration : std::optional<double>(draftDuration);
    record.audioURL = url(copies.audio);
    record.folderURL = QUrl::fromLocalFile(saved.folder);
    record.pdfURL = QUrl::fromLocalFile(saved.pdfPath);
    record.mscxURL = QUrl::fromLocalFile(saved.mscxPath);
    record.chordsURL = url(copies.chords);
    record.metroURL = url(copies.metro);
    return record;
}

} // namespace brisola
