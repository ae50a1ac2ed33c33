/*
 * Replaces a project's PDF with a freshly printed chart. It needs a local PDF location and a chart
 * document, lays the document out on A4 pages with its heading, prints to a hidden sibling file,
 * and renames that file over the target. The scope guard deletes the hidden file on every exit,
 * exceptions included; after a successful rename nothing is left under that name.
 */
#include "render/output/ChartPDFExporter.h"

#include "chart/ChartDocumentStore.h"
#include "core/UuidText.h"
#include "render/ChartA4Heading.h"
#include "render/ChartA4Layout.h"
#include "render/output/ChartHTMLPDF.h"
#include "render/output/ChartPDFError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace brisola::ChartPDFExporter {

QCoro::Task<void> writeProjectPDF(BrizProject project)
{
    if (!project.pdfURL || !project.pdfURL->isLocalFile())
        throw ChartPDFError();
    const std::optional<ChartDocument> document = ChartDocumentStore::loadOrCreate(project);
    if (!document)
        throw ChartPDFError();

    const QString target = project.pdfURL->toLocalFile();
    // The hidden file sits in the target's own directory, so the rename never crosses file
    // systems; a new uuid on each call keeps the names distinct.
    const QString temporary =
        QFileInfo(target).dir().filePath(QLatin1Char('.') + uuidText(newUuid()) + QStringLiteral(".pdf"));
    const auto removeTemporary = qScopeGuard([temporary] { QFile::remove(temporary); });

    const ChartA4Heading heading(*document, project);
    const ChartA4Layout layout =
        ChartA4Layout::make(*document, heading, QSizeF(ChartHTMLPDF::pageWidth, ChartHTMLPDF::pageHeight));
    co_await ChartHTMLPDF::write(layout, temporary, document->sectionTitles());

    // rename(2) replaces an existing file in one step and moves into place when there is none.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        throw std::system_error(errno, std::generic_category(), "The chart PDF could not be replaced");
}

} // namespace brisola::ChartPDFExporter
