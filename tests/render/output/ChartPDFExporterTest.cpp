/*
 * Exports the chart PDF of a project set up in a temporary folder, through
 * `ChartPDFExporter::writeProjectPDF`. `project()` points the folder and the PDF at that folder,
 * and can also save a demo chart there as "chart.brizchart". The tests check that a real PDF
 * replaces or creates the target with A4 pages and the project title. They also check that each
 * failure keeps the old bytes, and that no dot-prefixed PDF is left behind.
 */
#include "ChartPageFixture.h"
#include "DemoChart.h"
#include "TaskRunner.h"

#include "chart/ChartDocumentStore.h"
#include "render/output/ChartPDFError.h"
#include "render/output/ChartPDFExporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <poppler/qt6/poppler-qt6.h>

#include <memory>
#include <system_error>

using namespace brisola;

namespace {

class ChartPDFExporterTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The chart document is saved into the project folder, where the export reads it. When
    // `withDocument` is false, the folder has no chart file.
    BrizProject project(bool withDocument = true)
    {
        BrizProject p;
        p.id = dir.path();
        p.title = QStringLiteral("Blue Rooms");
        p.folderURL = QUrl::fromLocalFile(dir.path());
        p.pdfURL = QUrl::fromLocalFile(pdfPath());
        if (withDocument)
            ChartDocumentStore::save(test::demoChart(40),
                                     QUrl::fromLocalFile(dir.filePath("chart.brizchart")));
        return p;
    }
    QString pdfPath() const { return dir.filePath(QStringLiteral("Blue Rooms.pdf")); }
    // Any dot-prefixed PDF left in the folder counts as a leftover of the export.
    QStringList hiddenPdfs() const
    {
        return QDir(dir.path()).entryList({QStringLiteral(".*.pdf")}, QDir::Files | QDir::Hidden);
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeOld() const
    {
        QFile old(pdfPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // A marker that is not a real chart, so a successful export shows up as different bytes.
        old.write("%PDF-1.4 engine output");
    }
    QTemporaryDir dir;
};

TEST_F(ChartPDFExporterTest, replacesTheProjectPdfWithThePrintedChart)
{
    const BrizProject p = project();
    writeOld();
    test::runTask(ChartPDFExporter::writeProjectPDF(p));

    std::unique_ptr<Poppler::Document> pdf = Poppler::Document::loadFromData(readAll(pdfPath()));
    ASSERT_TRUE(pdf);
    EXPECT_GE(pdf->numPages(), 2);
    EXPECT_EQ(pdf->info(QStringLiteral("Title")), QStringLiteral("Blue Rooms"));
    EXPECT_EQ(pdf->info(QStringLiteral("Creator")), QStringLiteral("Brisola"));
    for (int i = 0; i < pdf->numPages(); ++i) {
        EXPECT_NEAR(pdf->page(i)->pageSizeF().width(), 595.28, 0.01);
        EXPECT_NEAR(pdf->page(i)->pageSizeF().height(), 841.89, 0.01);
    }
    // "Am7" is a chord from the demo chart, so this proves the chart itself was printed.
    EXPECT_TRUE(pdf->page(0)->text(QRectF()).contains(QStringLiteral("Am7")));
    EXPECT_TRUE(hiddenPdfs().isEmpty());
}

TEST_F(ChartPDFExporterTest, createsAMissingPdf)
{
    test::runTask(ChartPDFExporter::writeProjectPDF(project()));
    EXPECT_TRUE(readAll(pdfPath()).startsWith("%PDF"));
    EXPECT_TRUE(hiddenPdfs().isEmpty());
}

TEST_F(ChartPDFExporterTest, withoutPdfLocationFailsBeforeLoadingTheDocument)
{
    BrizProject p = project(false);
    // Takes the PDF location away but gives a chords file as a source. The error has to come
    // before any document is loaded or written.
    p.pdfURL.reset();
    p.chordsURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Blue Rooms Chords.txt")));
    EXPECT_THROW(test::runTask(ChartPDFExporter::writeProjectPDF(p)), ChartPDFError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chart.brizchart"))));
}

TEST_F(ChartPDFExporterTest, withoutChartDocumentFails)
{
    const BrizProject p = project(false); // no document file, no score, chords or tempo
    EXPECT_THROW(test::runTask(ChartPDFExporter::writeProjectPDF(p)), ChartPDFError);
    EXPECT_FALSE(QFile::exists(pdfPath()));
}

TEST_F(ChartPDFExporterTest, aFailureLeavesTheOldPdfAndNoTemporaryFile)
{
    // A document of a future version: the store refuses it.
    BrizProject p = project(false);
    QFile future(dir.filePath(QStringLiteral("chart.brizchart")));
    ASSERT_TRUE(future.open(QIODevice::WriteOnly));
    // The store refuses this file, and the exact exception type is not fixed, hence
    // `EXPECT_ANY_THROW`.
    future.write(R"({"version": 3})");
    future.close();
    writeOld();
    EXPECT_ANY_THROW(test::runTask(ChartPDFExporter::writeProjectPDF(p)));
    EXPECT_EQ(readAll(pdfPath()), QByteArray("%PDF-1.4 engine output"));
    EXPECT_TRUE(hiddenPdfs().isEmpty());

    // The final replace fails: the PDF location is a folder that is not empty.
    p = project();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Folder.pdf/inside")));
    p.pdfURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Folder.pdf")));
    // A replace that fails reports a `std::system_error`, not a `ChartPDFError`.
    EXPECT_THROW(test::runTask(ChartPDFExporter::writeProjectPDF(p)), std::system_error);
    EXPECT_TRUE(hiddenPdfs().isEmpty());
}

} // namespace
