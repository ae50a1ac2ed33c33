// The chart's PDF printer on its own: where an export and a replacement print go, what a failure
// leaves behind, and that a print outliving its printer touches nothing.
#include "EditorTestSupport.h"
#include "TaskOutcome.h"

#include "editor/ChartPDFPrinter.h"
#include "library/FilePanel.h"
#include "render/output/ChartPDFError.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace brisola;
using namespace brisola::test;

namespace {

// State shared between a test and its fake writer. paths records each path asked to print; fails
// makes the writer leave partial bytes and throw; hold and released gate the writer's finish.
struct Printed {
    std::vector<QString> paths;
    bool fails = false;
    bool hold = false; // the print waits until released
    bool released = false;
};

// The writer captures the shared Printed, so it keeps working after the printer is gone. It
// records the path, waits while held, writes bytes, and throws ChartPDFError if told to fail.
ChartPDFPrinter::Writer writerInto(std::shared_ptr<Printed> printed)
{
    return [printed](ChartA4Layout, QString path, ChartHTMLRenderer::SectionTitles) -> QCoro::Task<void> {
        printed->paths.push_back(path);
        while (printed->hold && !printed->released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // A failing print may leave half a file behind, as the real writer can.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(printed->fails ? "%PDF-ha" : "%PDF-new");
        // The file is closed before the throw, so the partial bytes are on disk when the printer
        // handles the failure.
        file.close();
        if (printed->fails)
            throw ChartPDFError();
    };
}

// Counts every save request. An empty answer means the user cancelled.
class AnsweringPanel final : public FilePanel {
public:
    std::optional<QUrl> answer;
    int asked = 0;
    QCoro::Task<std::optional<QUrl>> chooseFile(Request) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(SaveRequest) override
    {
        ++asked;
        co_return answer;
    }
};

// Always yields printer inputs built on an empty A4 layout.
std::optional<ChartPDFPrinter::Inputs> someChart()
{
    return ChartPDFPrinter::Inputs{ChartA4Layout::empty(), {}};
}

// Hidden files are listed too, so a leftover dot-file from a print would show.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(ChartPDFPrinter, replacesTheTargetInOneStepOrLeavesItAsItWas)
{
    struct Case {
        const char *name;
        bool fails;
        bool targetIsFolder;
        bool replaced;
        QString message;
    };
    // A successful print replaces the old bytes. A failed write keeps "%PDF-old" and reports a
    // generic message. A folder at the target is refused before any writing, with a message naming
    // the file.
    const std::vector<Case> cases = {
        {"printed", false, false, true, {}},
        {"writer failed", true, false, false, QStringLiteral("Could not create the chart PDF.")},
        {"target is a folder", false, true, false,
         QStringLiteral("The chart PDF could not be updated: \"Song.pdf\" is not a file.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = QDir(dir.path()).filePath(QStringLiteral("Song.pdf"));
        if (c.targetIsFolder) {
            // Puts a directory where the PDF should go.
            ASSERT_TRUE(QDir().mkpath(target));
        } else {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("%PDF-old");
        }
        auto printed = std::make_shared<Printed>();
        printed->fails = c.fails;
        ChartPDFPrinter printer(someChart);
        printer.setWriter(writerInto(printed));
        // Collects each failed emission; front().front() is the first argument of the first one.
        QSignalSpy failures(&printer, &ChartPDFPrinter::failed);

        const TaskOutcome<bool> outcome = runTask(printer.replace(target));
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.value, c.replaced);
        if (!c.targetIsFolder) {
            EXPECT_EQ(fileBytes(target), c.replaced ? QByteArray("%PDF-new") : QByteArray("%PDF-old"));
        }
        // Only Song.pdf may remain, so the hidden print file is gone whether the print succeeded
        // or failed. In the folder case QDir::Files skips the directory, so the list is empty.
        EXPECT_EQ(filesIn(dir.path()), c.targetIsFolder ? QStringList() : QStringList{"Song.pdf"});
        ASSERT_EQ(failures.size(), c.message.isEmpty() ? 0 : 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(failures.front().front().toString(), c.message);
        }
        // A print goes to a hidden file beside the target; a folder in the way is not printed over.
        ASSERT_EQ(printed->paths.size(), c.targetIsFolder ? 0u : 1u);
        if (!c.targetIsFolder) {
            EXPECT_EQ(QFileInfo(printed->paths.front()).absolutePath(),
                      QFileInfo(dir.path()).absoluteFilePath());
            EXPECT_TRUE(QFileInfo(printed->paths.front()).fileName().startsWith(QLatin1Char('.')));
        }
    }
}

TEST(ChartPDFPrinter, exportsOnlyToAChosenPlaceAndOnlyAChart)
{
    struct Case {
        const char *name;
        bool chosen;
        bool hasChart;
        bool printed;
    };
    // The panel is asked once in every case, even with no chart. The writer runs only when a place
    // was chosen and a chart exists.
    const std::vector<Case> cases = {
        {"chosen", true, true, true},
        {"cancelled", false, true, false},
        {"no chart", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString place = QDir(dir.path()).filePath(QStringLiteral("Mine.pdf"));
        auto panel = std::make_shared<AnsweringPanel>();
        if (c.chosen)
            panel->answer = QUrl::fromLocalFile(place);
        auto printed = std::make_shared<Printed>();
        // Captures the case by reference; this is safe to rely on only because the print finishes
        // within this iteration.
        ChartPDFPrinter printer([&]() { return c.hasChart ? someChart() : std::nullopt; });
        printer.setWriter(writerInto(printed));
        printer.setFilePanel(panel);

        ASSERT_TRUE(runTask(printer.exportPDF(QStringLiteral("Song Chart.pdf"))).finished);
        EXPECT_EQ(panel->asked, 1);
        EXPECT_EQ(printed->paths, c.printed ? std::vector<QString>{place} : std::vector<QString>{});
        EXPECT_EQ(QFile::exists(place), c.printed);
    }
}

// The printer is destroyed while the writer is held, then the writer is released into a failure.
// The task must still settle with false and remove its hidden file, without using the destroyed
// printer.
TEST(ChartPDFPrinter, aPrintOutlivingItsPrinterEndsWithoutTouchingIt)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("Song.pdf"));
    auto printed = std::make_shared<Printed>();
    printed->hold = true;
    printed->fails = true;
    auto printer = std::make_unique<ChartPDFPrinter>(someChart);
    printer->setWriter(writerInto(printed));
    TaskOutcome<bool> outcome;
    // settleInto stores the task's result into outcome whenever the task ends.
    auto settling = settleInto(printer->replace(target), &outcome);
    // The print is still held at this point, so it outlives its printer.
    printer.reset();
    printed->released = true;
    ASSERT_TRUE(test::waitUntil([&] { return outcome.finished; }));
    EXPECT_EQ(outcome.value, false);
    EXPECT_TRUE(filesIn(dir.path()).isEmpty()); // the hidden file is cleared away all the same
}

TEST(ChartPDFPrinter, namesTheChartPDF)
{
    BrizProject project;
    project.folderURL = QUrl::fromLocalFile(QStringLiteral("/songs/blue"));
    // The title gets " Chart.pdf" appended. A blank title gives just "Chart.pdf", and a slash
    // becomes "-".
    EXPECT_EQ(ChartPDFPrinter::proposedName(QStringLiteral("Blue Bossa")),
              QStringLiteral("Blue Bossa Chart.pdf"));
    EXPECT_EQ(ChartPDFPrinter::proposedName(QStringLiteral("  ")), QStringLiteral("Chart.pdf"));
    EXPECT_EQ(ChartPDFPrinter::proposedName(QStringLiteral("A/B")), QStringLiteral("A-B Chart.pdf"));
    // Without a pdfURL the path is the project folder plus the title and ".pdf". A set pdfURL
    // takes precedence.
    EXPECT_EQ(ChartPDFPrinter::projectPDFPath(project, QStringLiteral("Blue Bossa")),
              QStringLiteral("/songs/blue/Blue Bossa.pdf"));
    project.pdfURL = QUrl::fromLocalFile(QStringLiteral("/songs/blue/Printed.pdf"));
    EXPECT_EQ(ChartPDFPrinter::projectPDFPath(project, QStringLiteral("Blue Bossa")),
              QStringLiteral("/songs/blue/Printed.pdf"));
}
