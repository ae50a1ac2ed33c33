// The application's own printed chart, read by the score reader: its staves are filled shapes,
// so no staff system is found, and nothing fails.
#include "chart/BrizProject.h"
#include "chart/ChartDocument.h"
#include "reader/PDFPathReader.h"
#include "reader/PDFScoreFile.h"
#include "reader/PDFScoreLayout.h"
#include "render/ChartA4Heading.h"
#include "render/ChartA4Layout.h"
#include "render/output/ChartHTMLPDF.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <gtest/gtest.h>
#include <poppler/qt6/poppler-qt6.h>
#include <qcoro/qcorotask.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <exception>

using namespace brisola;

namespace {

// The web engine needs its scheme and context sharing before the test main makes the application.
const bool webEngineReady = [] {
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
    return true;
}();

QCoro::Task<void> printInto(const ChartDocument &document, const QString &path, bool *done,
                            std::exception_ptr *error, QEventLoop *loop)
{
    try {
        BrizProject project;
        project.title = QStringLiteral("Printed Chart");
        const ChartA4Heading heading(document, project);
        const ChartA4Layout layout =
            ChartA4Layout::make(document, heading, QSizeF(ChartHTMLPDF::pageWidth, ChartHTMLPDF::pageHeight));
        co_await ChartHTMLPDF::write(layout, path, document.sectionTitles());
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

ChartDocument chartOf(int bars)
{
    static const char *symbols[] = {"C", "Am7", "F", "G7"};
    ChartDocument document;
    document.metadata.title = QStringLiteral("Printed Chart");
    for (int i = 0; i < bars; ++i) {
        ChartMeasure measure;
        measure.number = i + 1;
        measure.chords.push_back({newUuid(), 0, QString::fromLatin1(symbols[i % 4])});
        document.measures.push_back(measure);
    }
    return document;
}

} // namespace

TEST(ChartPdfReading, theApplicationsOwnChartHasNoStrokedStaffAndGivesNoSystems)
{
    ASSERT_TRUE(webEngineReady);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.pdf"));
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
    QTimer::singleShot(90000, &loop, &QEventLoop::quit);
    auto task = printInto(chartOf(48), path, &done, &error, &loop);
    if (!done)
        loop.exec();
    ASSERT_TRUE(done) << "printing did not finish";
    if (error)
        std::rethrow_exception(error);

    std::unique_ptr<Poppler::Document> printed = Poppler::Document::load(path);
    ASSERT_TRUE(printed);
    ASSERT_GE(printed->numPages(), 1);
    EXPECT_TRUE(printed->page(0)->text(QRectF()).contains(QStringLiteral("Printed Chart")));

    // Something is painted on every page, yet none of it is a long stroked horizontal line.
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    std::size_t painted = 0;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages())
        painted += PDFPathReader::segments(page).size();
    EXPECT_GT(painted, 0u);

    std::vector<PDFStaffSystem> systems;
    EXPECT_NO_THROW(systems = PDFScoreFile::systems(path));
    EXPECT_TRUE(systems.empty());
    // The printing page is released with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
