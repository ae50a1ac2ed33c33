#pragma once

#include "render/ChartA4Layout.h"
#include "render/ChartHTMLRenderer.h"

#include <QByteArray>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace brisola {

// Prints the chart page in sheet mode to an A4 PDF, one page per sheet as the page script
// divides them. Runs on the main thread; the application must have called
// registerChartPageScheme() before creating its application object.
namespace ChartHTMLPDF {

inline constexpr double pageWidth = 595.28;
inline constexpr double pageHeight = 841.89;

// How long the page script and the print may take for a chart of `pages` pages: a long chart on
// a busy machine takes far longer than a one-page one.
struct Waits {
    std::chrono::milliseconds script;
    std::chrono::milliseconds print;
};
Waits waitsFor(int pages);

// Writes the PDF of the layout to the path (replacing it atomically). Throws ChartPDFError,
// ChartPageLoadError, or the error of the file write.
QCoro::Task<void> write(ChartA4Layout layout, QString path, ChartHTMLRenderer::SectionTitles sections);

// The same for a page text that is already rendered; title becomes the document's Title.
// `expectedPages` sets the waits until the page script has counted the pages.
QCoro::Task<void> writePage(QString html, QString title, QString path, int expectedPages = 1);

// The post-pass over what the web engine printed: keeps the first count pages, scales each so
// that one CSS pixel is one point on an exact A4 page, and sets Title and Creator ("Brisola")
// as the only document attributes. Throws ChartPDFError when the input is not a PDF or has
// fewer pages.
QByteArray finish(const QByteArray &printed, int count, const QString &title);

} // namespace ChartHTMLPDF
} // namespace brisola
