// One real print of the chart editor's "Save PDF…" through the web engine (needs an X display).
#include "EditorTestSupport.h"
#include "TaskOutcome.h"

#include "library/FilePanel.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QDir>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <memory>

using namespace brisola;
using namespace brisola::test;

namespace {

// The shared test main creates the application object; the web engine needs this before it.
const bool webEngineReady = [] {
    // Runs once during static initialisation, before the shared test main. The chart page scheme
    // is registered here ahead of the engine's initialize call, and the returned flag lets the
    // test assert that this block ran.
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
    return true;
}();

// Open requests always cancel with nullopt, and save requests return the preset answer. This lets
// the editor's export reach a known path without showing a dialog.
class AnsweringPanel final : public FilePanel {
public:
    QUrl answer;
    QCoro::Task<std::optional<QUrl>> chooseFile(Request) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(SaveRequest) override { co_return answer; }
};

} // namespace

// A 24-measure chart is transposed up two semitones and then exported. The test checks that every
// page is A4 and that page one shows sounding chords rather than written ones: Cmaj7 becomes
// Dmaj7, F7 becomes G7, and key C becomes D.
TEST_F(EditorTest, savePDFPrintsTheSoundingChartOnA4Pages)
{
    ASSERT_TRUE(webEngineReady);
    ChartDocument chart = makeChart(24);
    chart.measures[0].chords = {ChartChord{newUuid(), 0, QStringLiteral("Cmaj7")}};
    chart.measures[1].chords = {ChartChord{newUuid(), 0, QStringLiteral("F7")}};
    auto editor = openChart(chart);
    auto panel = std::make_shared<AnsweringPanel>();
    const QString target = QDir(home.path()).filePath(QStringLiteral("Blue Bossa Chart.pdf"));
    panel->answer = QUrl::fromLocalFile(target);
    editor->setFilePanel(panel);
    // The transpose is set before exporting, so the print has to reflect it.
    editor->transposeTo(2);

    // runTask drives the export coroutine to its end. The export then counts as a success only if
    // it finished and left no error message, which is printed on failure.
    const TaskOutcome<bool> outcome = runTask(editor->exportPDF());
    ASSERT_TRUE(outcome.finished);
    ASSERT_TRUE(editor->errorMessage().isEmpty()) << editor->errorMessage().toStdString();

    QPDF pdf;
    // encodeName turns the path into the local 8-bit form that QPDF expects as a file name.
    pdf.processFile(QFile::encodeName(target).constData());
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_FALSE(pages.empty());
    for (QPDFPageObjectHelper page : pages) {
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        // 595.28 by 841.89 points is A4 (210 by 297 mm at 72 points per inch). The tolerance of
        // 0.01 allows for rounding in the media box.
        EXPECT_NEAR(box.urx - box.llx, 595.28, 0.01);
        EXPECT_NEAR(box.ury - box.lly, 841.89, 0.01);
    }

    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(target);
    ASSERT_TRUE(document);
    // An empty QRectF asks Poppler for the text of the whole page.
    const QString text = document->page(0)->text(QRectF());
    EXPECT_TRUE(text.contains(QStringLiteral("Dmaj7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("G7"))) << text.toStdString();
    // The written chord must not appear, so the print holds only the transposed symbols.
    EXPECT_FALSE(text.contains(QStringLiteral("Cmaj7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Key D"))) << text.toStdString();
    // The written chart keeps its chords.
    EXPECT_EQ(editor->document()->measures[0].chords[0].symbol, QStringLiteral("Cmaj7"));
}
