/*
 * Prints chart layouts to PDF and checks the result two ways. ChartPrintedSheetTest writes an A4
 * layout through ChartHTMLPDF into a temporary directory, reloads the bytes with Poppler and reads
 * word boxes in PDF points to show that a long title leaves the header's badge and brand line
 * whole. ChartPrintedChords loads the renderer's own font faces and stylesheet into a web page and
 * compares each chord span's laid-out width with ChartA4::textWidth for the same font, so
 * measuring and printing agree.
 */
#include "ChartPageFixture.h"
#include "DemoChart.h"
#include "TaskRunner.h"
#include "WebPageRunner.h"

#include "render/ChartA4.h"
#include "render/ChartA4Layout.h"
#include "render/ChartHTMLRenderer.h"
#include "render/FontLoader.h"
#include "render/output/ChartHTMLPDF.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poppler/qt6/poppler-qt6.h>

#include <map>
#include <memory>

using namespace brisola;

namespace {

// Page size passed to ChartA4Layout::make, built from the layout's own A4 constants.
const QSizeF a4(ChartA4Layout::a4Width, ChartA4Layout::a4Height);

// Returns the whole file, or an empty array when it cannot be opened; Poppler then loads nothing,
// print() yields null, and the ASSERT_TRUE on the document catches it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ChartPrintedSheetTest : public ::testing::Test {
protected:
    // Flushes deleteLater() requests still queued when the test ends, so objects scheduled for
    // deletion are destroyed before the next test.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Blocks until the PDF task is done via test::runTask, then parses the file from memory; the
    // same file name is reused, so each call overwrites the previous print.
    std::unique_ptr<Poppler::Document> print(const ChartA4Layout &layout)
    {
        const QString path = dir.filePath(QStringLiteral("chart.pdf"));
        test::runTask(ChartHTMLPDF::write(layout, path, {}));
        return Poppler::Document::loadFromData(readAll(path));
    }
    QTemporaryDir dir;
};

TEST_F(ChartPrintedSheetTest, aLongTitleKeepsTheSheetWholeAtFullSize)
{
    ChartA4Heading heading;
    heading.kind = QStringLiteral("Chart");
    heading.key = QStringLiteral("F#m");
    heading.bpm = QStringLiteral("120");
    heading.title = QStringLiteral("Bohemian Rhapsody (Live at Wembley Stadium, 1986) Remastered Edition "
                                   "with the Full Orchestra and Choir Overdubs One Zeta");
    // Guards the fixture: the title must be exactly 120 characters, too long for two header lines
    // without being cut.
    ASSERT_EQ(heading.title.size(), 120);
    const auto pdf = print(ChartA4Layout::make(test::demoChart(8, heading.title), heading, a4));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->numPages(), 1);
    const std::unique_ptr<Poppler::Page> page = pdf->page(0);
    // 595.28 points is the A4 width, so the sheet was printed at full size and not shrunk to fit.
    EXPECT_NEAR(page->pageSizeF().width(), 595.28, 0.01);

    std::map<QString, QRectF> boxes;
    std::map<int, int> titleLines; // rounded top -> words in the header's middle column
    QString titleText;
    for (const auto &box : page->textList()) {
        const QRectF r = box->boundingBox();
        // emplace keeps the first box of a repeated word; each word checked below appears once in
        // the header.
        boxes.emplace(box->text(), r);
        // A box counts as title text when it is near the top and inside the middle column's
        // horizontal band; rounding the top groups the boxes of one line, e.g. tops 52.3 and 52.4
        // both count under 52.
        if (r.top() < 100 && r.left() > 120 && r.right() < 470) {
            ++titleLines[int(r.top() + 0.5)];
            titleText += box->text() + QLatin1Char(' ');
        }
    }
    // At 100 % the sheet's right margin ends at 595.28 - 42 and its brand line sits there.
    ASSERT_TRUE(boxes.count("Brisola"));
    EXPECT_NEAR(boxes["Brisola"].right(), 553.28, 1.5);
    // The badge is whole: two lines at the right margin, each on one line.
    for (const char *word : {"Key", "F#m", "120", "BPM"})
        ASSERT_TRUE(boxes.count(word)) << word;
    EXPECT_NEAR(boxes["Key"].top(), boxes["F#m"].top(), 0.5);
    EXPECT_NEAR(boxes["120"].top(), boxes["BPM"].top(), 0.5);
    // The second badge line sits about 15 points below the first.
    EXPECT_NEAR(boxes["120"].top() - boxes["Key"].top(), 15.0, 1.0);
    EXPECT_LE(boxes["BPM"].right(), 553.28);
    EXPECT_LE(boxes["BPM"].bottom(), 39 + 41 + 0.5);
    // The title takes two lines and ends in an ellipsis before its last word.
    EXPECT_EQ(titleLines.size(), 2u) << titleText.toStdString();
    EXPECT_TRUE(titleText.contains(QChar(0x2026))) << titleText.toStdString();
    EXPECT_FALSE(titleText.contains(QStringLiteral("Zeta"))) << titleText.toStdString();
    EXPECT_TRUE(titleText.startsWith(QStringLiteral("Bohemian Rhapsody"))) << titleText.toStdString();
}

TEST(ChartPrintedChords, measuredWidthsMatchThePrintedWidths)
{
    FontLoader::registerBrandFonts();
    // Size 10, the same size the font check on the page asks for.
    const QFont font = ChartA4::chordFont(10);
    const QStringList symbols = {"C#m7b5/G#", "Bbmaj7#11", "F/A", "G7sus4", "Ebm9", "Dadd9/F#", "Am", "B"};
    QString spans;
    for (const QString &symbol : symbols)
        spans += QStringLiteral("<div><span class=\"chord\">") + ChartHTMLRenderer::escaped(symbol) +
                 QStringLiteral("</span></div>");
    // The chord row's own rules set the text; the spans shrink to it.
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>") +
                         ChartHTMLRenderer::assets().faces + ChartHTMLRenderer::styleSheet() +
                         QStringLiteral(".chord{display:inline-block}</style></head><body class=\"sheet\">"
                                        "<div class=\"chords\" style=\"display:block\">") +
                         spans + QStringLiteral("</div></body></html>");
    test::WebPageRunner runner;
    ASSERT_TRUE(runner.load(html));
    // The embedded faces arrive after the first layout.
    QDeadlineTimer deadline(20000);
    // Polls the page's font status and pumps events for up to 50 ms per round, until the embedded
    // faces are loaded or 20 seconds pass; widths taken earlier would come from a fallback font.
    while (runner.run(QStringLiteral("document.fonts.status")).toString() != "loaded" &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Fails early if the bold Sora face never became usable at 10 px, since every width below
    // would then be meaningless.
    ASSERT_TRUE(runner.run(QStringLiteral("document.fonts.check('700 10px Sora')")).toBool());
    const QJsonArray printed = runner
                                   .json(QStringLiteral("Array.from(document.querySelectorAll('.chord'), "
                                                        "e => e.getBoundingClientRect().width)"))
                                   .toArray();
    ASSERT_EQ(printed.size(), symbols.size());
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const double page = printed.at(i).toDouble();
        const double measured = ChartA4::textWidth(font, symbols[i]);
        // Allows 1 % of the printed width, e.g. 0.5 px on a 50 px chord.
        EXPECT_NEAR(measured, page, page * 0.01) << symbols[i].toStdString();
    }
}

} // namespace
