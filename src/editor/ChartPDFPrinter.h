#pragma once

#include "chart/BrizProject.h"
#include "render/ChartA4Layout.h"
#include "render/ChartHTMLRenderer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brisola {

class FilePanel;

// Prints the chart to PDF files: an export to a place the user chooses, and the project's chart
// PDF replaced in one step. A print carries on to its end when the printer goes; its outcome is
// then dropped. Failures are announced, success is not. Main thread only.
class ChartPDFPrinter : public QObject {
    Q_OBJECT

public:
    // Prints a layout to a PDF file; ChartHTMLPDF::write unless a test hands in its own.
    using Writer = std::function<QCoro::Task<void>(ChartA4Layout, QString, ChartHTMLRenderer::SectionTitles)>;

    struct Inputs {
        ChartA4Layout layout;
        ChartHTMLRenderer::SectionTitles sections;
    };
    // The chart as it prints at this moment; none without a chart.
    using InputsSource = std::function<std::optional<Inputs>()>;

    explicit ChartPDFPrinter(InputsSource inputs, QObject *parent = nullptr);

    void setWriter(Writer writer); // none: the real writer
    void setFilePanel(std::shared_ptr<FilePanel> panel);
    bool hasFilePanel() const { return m_filePanel != nullptr; }

    // Asks for a place, proposing this name, then prints there.
    QCoro::Task<> exportPDF(QString proposedName);
    // Prints into a hidden file beside target, then puts it in target's place. True when it is there.
    QCoro::Task<bool> replace(QString target);

    // The name the save panel proposes for a chart of this title.
    static QString proposedName(const QString &title);
    // The project's chart PDF; throws LibraryError when the title leaves the folder.
    static QString projectPDFPath(const BrizProject &project, const QString &title);

signals:
    void failed(const QString &message);

private:
    static QCoro::Task<bool> print(QPointer<ChartPDFPrinter> printer, Writer writer, Inputs inputs,
                                   QString path, QString target);
    static QCoro::Task<> runExport(QPointer<ChartPDFPrinter> printer, std::shared_ptr<FilePanel> panel,
                                   QString proposedName);

    InputsSource m_inputs;
    Writer m_writer;
    std::shared_ptr<FilePanel> m_filePanel;
};

} // namespace brisola
