/*
 * Runs section analysis and stem separation for a library transcription through EngineService.
 * Each request checks for reference audio before making any engine call. Stem names are validated
 * as a whole, then the stems are copied into the transcription's Stems folder, and the result is
 * read back from that folder.
 */
#include "library/EngineJobs.h"

#include "engine/EngineError.h"
#include "library/ImportNames.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"

#include <QDir>

#include <map>

namespace brisola {

namespace {

// A stem name from the engine becomes a file name: one plain component, nothing else.
bool isPlainStemName(const QString &name)
{
    // A leading dot also rules out ".", ".." and hidden files. For example, "vocals" passes, while
    // "../vocals" and "a/b" fail.
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || name.contains(u'\\'))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

EngineProgressFn forwardingTo(EngineProgressFn progress)
{
    // Lets the engine call the callback unconditionally, even when the caller passed an empty one.
    return [progress = std::move(progress)](const EngineProgress &report) {
        if (progress)
            progress(report);
    };
}

} // namespace

// The project is taken by value so the coroutine frame keeps its own copy across the await.
QCoro::Task<QList<EngineSection>> EngineJobs::analyzeSections(BrizProject project, EngineProgressFn progress)
{
    if (!project.audioURL)
        throw EngineError::renderFailed(QStringLiteral("This transcription has no reference audio."));
    QCoro::Task<QList<EngineSection>> analysis =
        m_engine->analyzeSections(project.audioURL->toLocalFile(), forwardingTo(std::move(progress)));
    QList<EngineSection> sections = co_await std::move(analysis);
    co_return sections;
}

QCoro::Task<std::vector<ProjectStem>> EngineJobs::generateStems(BrizProject project,
                                                                EngineProgressFn progress)
{
    if (!project.audioURL)
        throw EngineError::renderFailed(QStringLiteral("This transcription has no reference audio."));
    QCoro::Task<std::map<QString, QString>> separation =
        m_engine->separateStems(project.audioURL->toLocalFile(), forwardingTo(std::move(progress)));
    const std::map<QString, QString> stems = co_await std::move(separation);
    // Checked before anything is written, so a bad reply leaves the folder as it was.
    for (const auto &[name, path] : stems) {
        if (!isPlainStemName(name))
            throw EngineError::renderFailed(QStringLiteral("The engine returned an invalid stem path"));
    }
    const QString stemsFolder = QDir(project.folderURL.toLocalFile()).filePath(QStringLiteral("Stems"));
    QString reason;
    if (!LibraryFiles::makePath(stemsFolder, &reason))
        throw LibraryError(QStringLiteral("Could not create the folder “%1”: %2").arg(stemsFolder, reason));
    // childPath throws if the built name would land outside the folder, which guards again after
    // the check above.
    for (const auto &[name, path] : stems)
        LibraryFiles::copyReplacing(path, ImportNames::childPath(stemsFolder, name + QStringLiteral(".wav")));
    // The stems are read from the folder, so stems left there by an earlier run are counted too.
    co_return project.availableStems();
}

void EngineJobs::stop()
{
    m_engine->stopServer();
}

} // namespace brisola
