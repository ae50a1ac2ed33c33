/*
 * Tests the two ways the chart editor writes a PDF: the project update (renderProjectPDF), which
 * writes beside the project, and the user export (exportPDF), which first asks a save panel for a
 * target. A fake writer records the layout, path and section titles of each print, then either
 * writes a small marker file or throws ChartPDFError. A fake save panel records each request and
 * returns a preset answer. The fixture opens a two-bar chart holding one C chord, installs both
 * fakes, and the tests check the files in the folder, any hidden temporary files and the editor's
 * error text.
 */
#include "EditorTestSupport.h"
#include "TaskOutcome.h"

#include "library/FilePanel.h"
#include "render/output/ChartPDFError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTimer>

#include <chrono>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace brisola;
using namespace brisola::test;

namespace {

// Records every print and writes a small file, or fails as the real writer does.
struct FakeWriter {
    struct Print {
        ChartA4Layout layout;
        QString path;
        ChartHTMLRenderer::SectionTitles sections;
    };
    // Both are shared pointers so the lambda from writer() shares them with the fixture: a test
    // can flip fails or read prints after the writer has been handed to the editor.
    std::shared_ptr<std::vector<Print>> prints = std::make_shared<std::vector<Print>>();
    std::shared_ptr<bool> fails = std::make_shared<bool>(false);

    ChartEditorViewModel::PDFWriter writer() const
    {
        // Copying the members into locals makes the lambda capture the shared pointers by value
        // rather than this, so it does not depend on the FakeWriter that built it.
        auto prints = this->prints;
        auto fails = this->fails;
        return [prints, fails](ChartA4Layout layout, QString path,
                               ChartHTMLRenderer::SectionTitles sections) -> QCoro::Task<void> {
            // The print is recorded before the failure check, so a failing print still counts as
            // one attempt.
            prints->push_back({layout, path, sections});
            if (*fails)
                throw ChartPDFError();
            QFile file(path);
            // The tests compare the file byte for byte with "%PDF-new"; a path that cannot be
            // opened is silently skipped.
            if (file.open(QIODevice::WriteOnly))
                file.write("%PDF-new");
            co_return;
        };
    }
};

class FakeSavePanel final : public FilePanel {
public:
    std::optional<QUrl> answer;
    std::vector<SaveRequest> requests;

    QCoro::Task<std::optional<QUrl>> chooseFile(Request) override { co_return std::nullopt; }
    // With answer unset this returns nullopt, which the editor treats as a cancel.
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(SaveRequest request) override
    {
        requests.push_back(request);
        co_return answer;
    }
};

// Lists dot-prefixed .pdf files, the temporary files an update prints into before replacing its
// target; none should remain after any update, whether it succeeded or failed.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.pdf")}, QDir::Files | QDir::Hidden);
}

// Collects every chord symbol in page, system and slot order, so a test can see what a print
// actually shows after transposition.
QStringList chordsOf(const ChartA4Layout &layout)
{
    QStringList chords;
    for (const ChartA4Layout::Page &page : layout.pages)
        for (const ChartA4Layout::System &system : page.systems)
            for (const ChartA4Layout::Slot &slot : system.measureSlots)
                for (const ChartChord &chord : slot.measure.chords)
                    chords << chord.symbol;
    return chords;
}

class ChartEditorExport : public EditorTest {
protected:
    FakeWriter fake;
    std::shared_ptr<FakeSavePanel> panel = std::make_shared<FakeSavePanel>();

    std::unique_ptr<ChartEditorViewModel> openWithTitle(const QString &title)
    {
        ChartDocument chart = makeChart(2);
        chart.metadata.title = title;
        // The single C chord at position 0 of the first bar becomes D when the chart is transposed
        // up by 2.
        chart.measures[0].chords = {ChartChord{newUuid(), 0, QStringLiteral("C")}};
        auto editor = openChart(chart);
        editor->setPDFWriter(fake.writer());
        editor->setFilePanel(panel);
        return editor;
    }

    bool update(ChartEditorViewModel &editor)
    {
        // The EXPECT on finished fails the test if the task never ends, and a missing value is
        // read as false.
        TaskOutcome<bool> outcome = runTask(editor.renderProjectPDF());
        EXPECT_TRUE(outcome.finished);
        return outcome.value.value_or(false);
    }
};

} // namespace

TEST_F(ChartEditorExport, aFailedUpdateLeavesTheOldPDFByteForByteAndNoHiddenFile)
{
    const QString pdf = QDir(folder).filePath(QStringLiteral("Blue Bossa.pdf"));
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF-old bytes");
    old.close();
    project.pdfURL = QUrl::fromLocalFile(pdf);
    auto editor = openWithTitle(QStringLiteral("Blue Bossa"));
    *fake.fails = true;

    // The failing writer makes the update return false, while the existing PDF keeps its old bytes
    // and no temporary file is left.
    EXPECT_FALSE(update(*editor));
    EXPECT_EQ(fileBytes(pdf), QByteArray("%PDF-old bytes"));
    EXPECT_TRUE(hiddenFiles(folder).isEmpty());
    EXPECT_EQ(editor->errorMessage(), QStringLiteral("Could not create the chart PDF."));
    // The print went to a hidden file beside the target, named by an upper-case UUID.
    ASSERT_EQ(fake.prints->size(), 1u);
    const QFileInfo temp(fake.prints->front().path);
    EXPECT_EQ(temp.absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(temp.fileName().startsWith(QLatin1Char('.')));
    // Upper-casing the whole name and restoring only the lower-case extension leaves the name
    // unchanged only if it was already upper-case apart from ".pdf": ".AB12.pdf" passes,
    // ".ab12.pdf" would not.
    EXPECT_EQ(temp.fileName(),
              temp.fileName().toUpper().replace(QStringLiteral(".PDF"), QStringLiteral(".pdf")));

    // A later success replaces the target and keeps the earlier error text.
    *fake.fails = false;
    EXPECT_TRUE(update(*editor));
    EXPECT_EQ(fileBytes(pdf), QByteArray("%PDF-new"));
    EXPECT_TRUE(hiddenFiles(folder).isEmpty());
    EXPECT_EQ(editor->errorMessage(), QStringLiteral("Could not create the chart PDF."));
}

TEST_F(ChartEditorExport, withoutAProjectPDFTheUpdateWritesASafeFileInTheFolder)
{
    struct Case {
        const char *name;
        QString title;
        QString file;
    };
    // A slash is turned into a hyphen so the file stays inside the folder; an empty or dots-only
    // title falls back to "Chart.pdf".
    const std::vector<Case> cases = {
        {"plain title", QStringLiteral("Blue Bossa"), QStringLiteral("Blue Bossa.pdf")},
        {"slash stays inside", QStringLiteral("AC/DC"), QStringLiteral("AC-DC.pdf")},
        {"empty title", QString(), QStringLiteral("Chart.pdf")},
        {"dots only", QStringLiteral(".."), QStringLiteral("Chart.pdf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case so the listing shows only the file written by this
        // case.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        auto editor = openWithTitle(c.title);
        EXPECT_TRUE(update(*editor));
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden),
                  QStringList{c.file});
        // The record is not changed, so the next update writes the same file again.
        EXPECT_TRUE(update(*editor));
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden),
                  QStringList{c.file});
        EXPECT_FALSE(editor->project().pdfURL.has_value());
        // No file lands in the Library folder under home.
        EXPECT_EQ(QDir(home.path() + QStringLiteral("/Library")).entryList(QDir::Files), QStringList());
    }
}

TEST_F(ChartEditorExport, aProjectPDFThatIsAFolderFailsAndIsLeftAlone)
{
    const QString pdf = QDir(folder).filePath(QStringLiteral("x.pdf"));
    // The target path is a folder that has content, so the update must fail before printing and
    // leave the folder and its contents in place.
    QDir().mkpath(pdf + QStringLiteral("/inside"));
    project.pdfURL = QUrl::fromLocalFile(pdf);
    auto editor = openWithTitle(QStringLiteral("Blue Bossa"));

    EXPECT_FALSE(update(*editor));
    EXPECT_FALSE(editor->errorMessage().isEmpty());
    EXPECT_TRUE(QFileInfo(pdf).isDir());
    EXPECT_TRUE(QFileInfo(pdf + QStringLiteral("/inside")).isDir());
    EXPECT_TRUE(fake.prints->empty());
    EXPECT_TRUE(hiddenFiles(folder).isEmpty());
}

TEST_F(ChartEditorExport, bothExportsPrintTheSoundingChartAndLeaveTheWrittenOneAlone)
{
    auto editor = openWithTitle(QStringLiteral("Blue Bossa"));
    // A transpose of 2 puts D in both prints and in their heading key, while the document itself
    // keeps its C, so the transposition reaches only the printed layout.
    editor->setTranspose(2);
    const ChartDocument written = *editor->document();
    const QString target = QDir(home.path()).filePath(QStringLiteral("chosen.pdf"));
    panel->answer = QUrl::fromLocalFile(target);

    EXPECT_TRUE(runTask(editor->exportPDF()).finished);
    EXPECT_TRUE(update(*editor));

    ASSERT_EQ(fake.prints->size(), 2u);
    // The export runs first, so the first print goes to the path the panel returned.
    EXPECT_EQ(fake.prints->at(0).path, target);
    for (const FakeWriter::Print &print : *fake.prints) {
        EXPECT_EQ(chordsOf(print.layout), QStringList{QStringLiteral("D")});
        EXPECT_EQ(print.layout.heading.key, QStringLiteral("D"));
    }
    EXPECT_EQ(*editor->document(), written);
    EXPECT_EQ(editor->document()->measures[0].chords[0].symbol, QStringLiteral("C"));
    EXPECT_EQ(fileBytes(target), QByteArray("%PDF-new"));
}

TEST_F(ChartEditorExport, theSavePanelProposesANameAndACancelDoesNothing)
{
    struct Case {
        const char *name;
        QString title;
        QString proposed;
    };
    // The proposed name adds " Chart" to the title, and an empty title gives "Chart.pdf"; with no
    // answer set, each export is a cancel that prints nothing and shows no error.
    const std::vector<Case> cases = {
        {"titled", QStringLiteral("Blue Bossa"), QStringLiteral("Blue Bossa Chart.pdf")},
        {"empty title", QString(), QStringLiteral("Chart.pdf")},
        {"slash", QStringLiteral("AC/DC"), QStringLiteral("AC-DC Chart.pdf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel->requests.clear();
        auto editor = openWithTitle(c.title);
        EXPECT_TRUE(runTask(editor->exportPDF()).finished);
        ASSERT_EQ(panel->requests.size(), 1u);
        EXPECT_EQ(panel->requests[0].proposedName, c.proposed);
        EXPECT_EQ(panel->requests[0].nameFilters, QStringList{QStringLiteral("PDF (*.pdf)")});
        EXPECT_EQ(panel->requests[0].defaultSuffix, QStringLiteral("pdf"));
        EXPECT_TRUE(fake.prints->empty());
        EXPECT_TRUE(editor->errorMessage().isEmpty());
    }
}

TEST_F(ChartEditorExport, aFailedSaveShowsTheWritersText)
{
    auto editor = openWithTitle(QStringLiteral("Blue Bossa"));
    panel->answer = QUrl::fromLocalFile(QDir(home.path()).filePath(QStringLiteral("chosen.pdf")));
    *fake.fails = true;
    // The export task still finishes when the writer throws; the failure shows only as the error
    // text.
    EXPECT_TRUE(runTask(editor->exportPDF()).finished);
    EXPECT_EQ(editor->errorMessage(), QStringLiteral("Could not create the chart PDF."));
}

TEST_F(ChartEditorExport, anUpdateStartedBeforeTheEditorGoesStillWritesItsFile)
{
    auto editor = openWithTitle(QStringLiteral("Blue Bossa"));
    // The print waits a turn of the loop, as the real one does while the page loads.
    auto prints = fake.prints;
    editor->setPDFWriter(
        [prints](ChartA4Layout, QString path, ChartHTMLRenderer::SectionTitles) -> QCoro::Task<void> {
            // Sleeping 1 ms lets the editor be destroyed while the print is still pending.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("%PDF-late");
            prints->push_back({});
        });
    // The task is created before the editor is reset and is run only afterwards, so it must
    // complete without the editor: it writes the file and removes its hidden temporary file.
    QCoro::Task<bool> running = editor->renderProjectPDF();
    editor.reset();
    const TaskOutcome<bool> outcome = runTask(std::move(running));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(fileBytes(QDir(folder).filePath(QStringLiteral("Blue Bossa.pdf"))), QByteArray("%PDF-late"));
    EXPECT_TRUE(hiddenFiles(folder).isEmpty());
}

TEST_F(ChartEditorExport, withoutADocumentExportsDoNothing)
{
    // open() with no chart, score or audio source gives no document, so both exports return early
    // without a panel request, a print or an error.
    auto editor = open();
    ASSERT_FALSE(editor->hasDocument());
    editor->setPDFWriter(fake.writer());
    editor->setFilePanel(panel);
    EXPECT_FALSE(update(*editor));
    EXPECT_TRUE(runTask(editor->exportPDF()).finished);
    EXPECT_TRUE(panel->requests.empty());
    EXPECT_TRUE(fake.prints->empty());
    EXPECT_TRUE(editor->errorMessage().isEmpty());
}
