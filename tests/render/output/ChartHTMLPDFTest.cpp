/*
 * Prints chart pages through `ChartHTMLPDF::writePage` into a temporary folder and reads the
 * result back with Poppler. The tests check the page count per sheet, the exact A4 size, the title
 * and creator metadata, and where the text sits. They also cover the failure paths: the old file
 * stays, no extra files are left, and one log line gives the reason. Two static helpers,
 * `waitsFor` and `finish`, are tested on their own.
 */
#include "ChartPageFixture.h"
#include "TaskRunner.h"

#include "render/output/ChartHTMLPDF.h"
#include "render/output/ChartPDFError.h"

#include "TestHome.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poppler/qt6/poppler-qt6.h>
#include <qcoro/qcorotask.h>

#include <memory>

using namespace brisola;

namespace {

// Returns an empty array when the file cannot be opened. Poppler then gives a null document, and
// the `ASSERT_TRUE` checks catch that.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The labels run S1 to S`count`, and the tests look for them in the printed text.
QString systems(int count, double height)
{
    QString html;
    for (int i = 1; i <= count; ++i)
        html += test::fixedSystem(QStringLiteral("S%1").arg(i), height);
    return html;
}

class ChartHTMLPDFTest : public ::testing::Test {
protected:
    // Pages are released with deleteLater; let that happen before the next test.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QString target() const { return dir.filePath(QStringLiteral("chart.pdf")); }
    void print(const QString &html, const QString &title = QStringLiteral("Fixture"))
    {
        // Runs the task to completion, and any `ChartPDFError` reaches the test as an exception.
        test::runTask(ChartHTMLPDF::writePage(html, title, target()));
    }
    QTemporaryDir dir;
};

TEST_F(ChartHTMLPDFTest, printsOneExactA4PagePerSheetInOrder)
{
    // 680 px of systems box: three 200 px systems fit a sheet, so eight need three sheets.
    print(test::chartPage(QStringLiteral("sheet"), systems(8, 200)), QStringLiteral("Blue & Green"));

    std::unique_ptr<Poppler::Document> pdf = Poppler::Document::loadFromData(readAll(target()));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->numPages(), 3);
    EXPECT_EQ(pdf->info(QStringLiteral("Title")), QStringLiteral("Blue & Green"));
    EXPECT_EQ(pdf->info(QStringLiteral("Creator")), QStringLiteral("Brisola"));
    // Each sheet is checked by its first and last system and by its number "n / total".
    const QStringList expected[] = {{"S1", "S3", "1 / 3"}, {"S4", "S6", "2 / 3"}, {"S7", "S8", "3 / 3"}};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<Poppler::Page> page = pdf->page(i);
        // 595.28 × 841.89 points is A4.
        EXPECT_NEAR(page->pageSizeF().width(), 595.28, 0.01);
        EXPECT_NEAR(page->pageSizeF().height(), 841.89, 0.01);
        // Text extraction drops the narrow spaces of the sheet number.
        const QString text = page->text(QRectF()).remove(QLatin1Char(' '));
        for (const QString &word : expected[i])
            EXPECT_TRUE(text.contains(QString(word).remove(QLatin1Char(' '))))
                << "page " << i + 1 << " lacks " << word.toStdString();
    }
    // One CSS pixel is one point: the first system's box starts at the sheet padding (42 px) and
    // below header (39 + 41) and gap (22.5).
    std::unique_ptr<Poppler::Page> first = pdf->page(0);
    for (const auto &box : first->textList()) {
        if (box->text() == QStringLiteral("S1")) {
            EXPECT_NEAR(box->boundingBox().left(), 42.0, 2.0);
            // 39 + 41 + 22.5 = 102.5.
            EXPECT_NEAR(box->boundingBox().top(), 102.5, 3.0);
        }
    }
}

TEST_F(ChartHTMLPDFTest, anOverflowingSheetStaysOnItsOwnPage)
{
    // The first system alone is taller than a sheet; it stays and overflows its sheet, and the
    // memo-like tail goes nowhere else: one page per sheet all the same.
    print(test::chartPage(QStringLiteral("sheet"),
                          test::fixedSystem(QStringLiteral("big"), 1500) + systems(2, 100)));
    std::unique_ptr<Poppler::Document> pdf = Poppler::Document::loadFromData(readAll(target()));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->numPages(), 1);
}

TEST_F(ChartHTMLPDFTest, mediaBoxIsExactA4)
{
    print(test::chartPage(QStringLiteral("sheet"), systems(4, 200)));
    const QByteArray pdf = readAll(target());
    // Searches the raw bytes for the literal entry, so the size has to be written with exactly
    // these two decimals.
    EXPECT_TRUE(pdf.contains("/MediaBox [ 0 0 595.28 841.89 ]")) << "MediaBox not exact";
}

TEST_F(ChartHTMLPDFTest, countsSheetsWhenThePageHasNoScript)
{
    // Built without the script and without the template. The only `</section>` is replaced, which
    // adds an empty second sheet, so two pages can only come from counting the sheets in the
    // markup.
    const QString twoSheets =
        test::chartPage(QStringLiteral("sheet"), systems(1, 100), {}, false, false)
            .replace(
                QStringLiteral("</section>"),
                QStringLiteral("</section><section class=\"page\"><div class=\"systems\"></div></section>"));
    print(twoSheets);
    std::unique_ptr<Poppler::Document> pdf = Poppler::Document::loadFromData(readAll(target()));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->numPages(), 2);
}

TEST_F(ChartHTMLPDFTest, noSheetFailsAndLeavesTheOldFile)
{
    QFile old(target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old pdf");
    old.close();
    try {
        // The body is marked as a sheet but contains no page section.
        print(QStringLiteral("<!DOCTYPE html><html><body class=\"sheet\"><p>nothing</p></body></html>"));
        FAIL() << "no error";
    } catch (const ChartPDFError &error) {
        EXPECT_STREQ(error.what(), "Could not create the chart PDF.");
    }
    EXPECT_EQ(readAll(target()), QByteArray("old pdf"));
    // Hidden files are counted too, so the only file left is the old PDF.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

namespace {
// Global because a Qt message handler is a plain function and cannot capture.
QStringList pdfLog;
void collectPDFLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "com.brisola.mac.ChartPDF")
        pdfLog << message;
}
} // namespace

TEST_F(ChartHTMLPDFTest, aFailedPrintLeavesItsReasonPagesAndTimeInTheLog)
{
    pdfLog.clear();
    // The old handler is restored before the `ASSERT` lines, which could otherwise return with the
    // collector still installed.
    const QtMessageHandler previous = qInstallMessageHandler(collectPDFLog);
    EXPECT_THROW(
        print(QStringLiteral("<!DOCTYPE html><html><body class=\"sheet\"><p>nothing</p></body></html>")),
        ChartPDFError);
    qInstallMessageHandler(previous);
    ASSERT_EQ(pdfLog.size(), 1);
    EXPECT_TRUE(pdfLog[0].contains(QStringLiteral("page count"))) << pdfLog[0].toStdString();
    // The single log line has to give the elapsed milliseconds and the page count, which is 1
    // here.
    EXPECT_TRUE(pdfLog[0].contains(QRegularExpression(QStringLiteral("after \\d+ ms for 1 pages"))))
        << pdfLog[0].toStdString();
}

TEST(ChartHTMLPDFWaits, growWithThePageCount)
{
    using std::chrono::seconds;
    const ChartHTMLPDF::Waits one = ChartHTMLPDF::waitsFor(1);
    const ChartHTMLPDF::Waits sixteen = ChartHTMLPDF::waitsFor(16);
    EXPECT_GE(one.script, seconds(10));
    EXPECT_GE(one.print, seconds(60));
    // A sixteen-page chart printed in 22-28 s on a busy machine: well inside its waits.
    EXPECT_GE(sixteen.print, seconds(120));
    EXPECT_GT(sixteen.script, one.script);
    // Nonsense counts get the waits of the nearest sensible one.
    EXPECT_EQ(ChartHTMLPDF::waitsFor(0).print, one.print);
    // Zero and negative counts get the waits for one page.
    EXPECT_EQ(ChartHTMLPDF::waitsFor(-5).script, one.script);
}

TEST(ChartHTMLPDFFinish, refusesWhatIsNotAPdfOrTooShort)
{
    EXPECT_THROW(ChartHTMLPDF::finish(QByteArray("not a pdf"), 1, QStringLiteral("T")), ChartPDFError);
    // Empty input is refused in the same way as bytes that are not a PDF.
    EXPECT_THROW(ChartHTMLPDF::finish(QByteArray(), 1, QStringLiteral("T")), ChartPDFError);
}

} // namespace
