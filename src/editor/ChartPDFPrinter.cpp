/*
 * Prints the chart to PDF through a replaceable writer, either at a place the user picks in a save
 * panel or into a hidden file that then takes the target's place. `exportPDF` and `replace` read
 * the chart inputs when they are called and pass them, with the writer, to the static `print`
 * coroutine. `print` holds only a guarded pointer to the printer, so it runs to its end even if
 * the printer is destroyed. Failures go out through `failed`, while success shows only in the
 * returned bool.
 */
#include "editor/ChartPDFPrinter.h"
#include "editor/ReadyTask.h"

#include "core/ErrorText.h"
#include "core/UuidText.h"
#include "library/FilePanel.h"
#include "library/ImportNames.h"
#include "render/output/ChartHTMLPDF.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

namespace brisola {

ChartPDFPrinter::ChartPDFPrinter(InputsSource inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_writer(&ChartHTMLPDF::write)
{}

void ChartPDFPrinter::setWriter(Writer writer)
{
    // An empty writer falls back to `ChartHTMLPDF::write`, so `m_writer` is never left empty.
    m_writer = writer ? std::move(writer) : Writer(&ChartHTMLPDF::write);
}

void ChartPDFPrinter::setFilePanel(std::shared_ptr<FilePanel> panel)
{
    m_filePanel = std::move(panel);
}

QString ChartPDFPrinter::proposedName(const QString &title)
{
    // An empty title would propose a name that starts with a space.
    if (title.trimmed().isEmpty())
        return QStringLiteral("Chart.pdf");
    // For example, the title "Blue" gives the file component of "Blue" followed by " Chart.pdf".
    return ImportNames::fileComponent(title) + QStringLiteral(" Chart.pdf");
}

QString ChartPDFPrinter::projectPDFPath(const BrizProject &project, const QString &title)
{
    // A set, non-empty `pdfURL` wins; otherwise the PDF sits in the project folder, named after
    // the title's file component plus ".pdf".
    if (project.pdfURL && !project.pdfURL->isEmpty())
        return project.pdfURL->toLocalFile();
    return ImportNames::childPath(project.folderURL.toLocalFile(),
                                  ImportNames::fileComponent(title) + QStringLiteral(".pdf"));
}

QCoro::Task<bool> ChartPDFPrinter::print(QPointer<ChartPDFPrinter> printer, Writer writer, Inputs inputs,
                                         QString path, QString target)
{
    // Only the guarded pointer is used after a wait: the print outlives its printer.
    try {
        co_await writer(std::move(inputs.layout), path, std::move(inputs.sections));
    } catch (...) {
        const QString text =
            errorText(std::current_exception(), QStringLiteral("An unknown error occurred."));
        // Only a replace's hidden file is removed, so no half-written file is left beside the
        // target; an export writes straight to the chosen path.
        if (!target.isEmpty())
            QFile::remove(path);
        if (printer)
            emit printer->failed(text);
        co_return false;
    }
    // An empty target means an export, so the file is already where it belongs.
    if (target.isEmpty())
        co_return true;
    // rename(2) replaces an existing target in one step, so readers never see half a file.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        // `errno` is read right after `rename` fails, before any other call can change it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(path);
        if (printer)
            emit printer->failed(QStringLiteral("The chart PDF could not be put in place: %1").arg(reason));
        co_return false;
    }
    QFile::remove(path);
    co_return true;
}

QCoro::Task<> ChartPDFPrinter::runExport(QPointer<ChartPDFPrinter> printer, std::shared_ptr<FilePanel> panel,
                                         QString proposedName)
{
    FilePanel::SaveRequest request;
    request.kind = FileKind::PDF;
    request.title = QStringLiteral("Save PDF");
    request.nameFilters = {QStringLiteral("PDF (*.pdf)")};
    request.proposedName = proposedName;
    request.defaultSuffix = QStringLiteral("pdf");
    // The panel is held by its own `shared_ptr`, so it lives through the dialog even if the
    // printer lets go of it.
    const std::optional<QUrl> chosen = co_await panel->chooseSaveFile(request);
    // A cancelled dialog, a non-local URL or a destroyed printer ends the export silently.
    if (!printer || !chosen || !chosen->isLocalFile())
        co_return;
    // Inputs are read only after the choice, so the PDF shows the chart as it is when the user
    // confirms.
    std::optional<Inputs> inputs = printer->m_inputs();
    if (!inputs)
        co_return;
    co_await print(printer, printer->m_writer, std::move(*inputs), chosen->toLocalFile(), QString());
}

QCoro::Task<> ChartPDFPrinter::exportPDF(QString proposedName)
{
    // Without a panel the task finishes at once and nothing is emitted.
    if (!m_filePanel)
        return readyTask();
    return runExport(QPointer<ChartPDFPrinter>(this), m_filePanel, std::move(proposedName));
}

QCoro::Task<bool> ChartPDFPrinter::replace(QString target)
{
    std::optional<Inputs> inputs = m_inputs();
    if (!inputs)
        return readyResult(false);
    const QFileInfo info(target);
    // A missing target is accepted and simply created; a directory or other non-file is refused.
    if (info.exists() && !info.isFile()) {
        emit failed(
            QStringLiteral("The chart PDF could not be updated: \"%1\" is not a file.").arg(info.fileName()));
        return readyResult(false);
    }
    // The hidden file is made in the target's own folder so that `rename` stays on one filesystem;
    // the leading dot hides it, and the UUID keeps concurrent replaces apart.
    const QString hidden =
        QDir(info.absolutePath()).filePath(QStringLiteral(".%1.pdf").arg(uuidText(QUuid::createUuid())));
    return print(QPointer<ChartPDFPrinter>(this), m_writer, std::move(*inputs), hidden,
                 info.absoluteFilePath());
}

} // namespace brisola
