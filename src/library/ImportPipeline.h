#pragma once

#include "chart/BrizProject.h"
#include "chart/SheetKind.h"
#include "engine/RenderedSheet.h"
#include "library/ImportServices.h"
#include "library/ProjectMetadata.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace brisola {

// The file work of an import, from the chosen audio to the finished transcription's record: the
// default save place, the duration, the library folder and the copies in it, the kind file, the
// branding and the chart PDF. The library store runs these steps in order and publishes the
// progress between them. Main thread only; the duration is measured by the given service.
class ImportPipeline {
public:
    struct SavedSheet {
        QString folder;
        QString pdfPath;
        QString mscxPath;
    };
    struct ProjectCopies {
        std::optional<QString> audio;
        std::optional<QString> chords;
        std::optional<QString> metro;
    };

    // An empty clock is the system clock.
    ImportPipeline(QString libraryRoot, ImportServices services, std::function<QDateTime()> clock);

    // "Brisola/<chart name>.pdf" in the documents folder, whose "Brisola" folder is created.
    // Throws LibraryError when it cannot be.
    static QUrl defaultSaveTarget(const QString &documentsFolder, const QString &chartName);
    // The audio's length in seconds; none without a probe, on its failure, or for no positive length.
    QCoro::Task<std::optional<double>> audioDurationSeconds(QString path) const;
    // A library folder named for the title that does not exist yet ("<slug>", "<slug>-2"…).
    QString uniqueLibraryFolder(const QString &name) const;
    // The engine's PDF and score into a new library folder, and the PDF also to the save place.
    // Throws LibraryError.
    SavedSheet saveSheet(const RenderedSheet &sheet, const QString &title, const QString &savePath) const;
    // Each of these only adds value to an import: a failure is let go.
    static void writeKindFile(const QString &folder, SheetKind kind);
    static ProjectCopies copyProjectFiles(const QString &folder, const QString &title, const QUrl &audioURL,
                                          const RenderedSheet &sheet);
    void brandScore(const QString &mscxPath, const QString &title, const ProjectMetadata &metadata) const;
    QCoro::Task<> writeProjectPDF(BrizProject record) const;
    // The new transcription; the draft's duration stands in when the tempo file gives none.
    BrizProject record(const SavedSheet &saved, const ProjectCopies &copies, const QString &title,
                       SheetKind kind, const ProjectMetadata &metadata, double draftDuration) const;

private:
    QString m_libraryRoot;
    ImportServices m_services;
    std::function<QDateTime()> m_clock;
};

} // namespace brisola
