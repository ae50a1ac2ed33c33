// The autosave on its own, with a writer that records or fails: what is written, when it counts
// as saved, and what a failure keeps.
#include "EditorTestSupport.h"

#include "editor/ChartAutosave.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

using namespace brisola;
using namespace brisola::test;

namespace {

// Writer that records the title and location of each chart it is handed, in call order, or throws
// instead when fail is set. This lets the tests drive the autosave's success and failure paths
// without a real file.
struct RecordingWriter {
    std::vector<QString> titles; // of each chart written
    std::vector<QUrl> locations;
    bool fail = false;

    // The returned writer captures this, so the RecordingWriter must outlive the ChartAutosave it
    // is given. Each test declares the writer first on the stack, so it is destroyed after the
    // autosave.
    ChartAutosave::Writer writer()
    {
        return [this](const ChartDocument &document, const QUrl &location) {
            // The exception's message is what the failure test later expects as the state text and
            // inside errorMessage().
            if (fail)
                throw std::runtime_error("disk on fire");
            titles.push_back(document.metadata.title);
            locations.push_back(location);
        };
    }
};

// A one-measure chart whose title tells which scheduled copy reached the writer.
ChartDocument titled(const QString &title)
{
    ChartDocument document = makeChart(1);
    document.metadata.title = title;
    return document;
}

// Only recorded by the writer, never opened. The failure test expects failureAdvice() to name its
// folder, /charts/song.
const QUrl chartFile = QUrl::fromLocalFile(QStringLiteral("/charts/song/chart.json"));

} // namespace

TEST(ChartAutosave, writesOnlyTheLastCopyOnceTheWaitIsOver)
{
    RecordingWriter disk;
    ChartAutosave autosave(disk.writer());
    // The spy is made before the first schedule, so it counts the switch to "saving" and later the
    // switch to "saved".
    QSignalSpy states(&autosave, &ChartAutosave::stateChanged);
    autosave.schedule(titled("first"), chartFile);
    autosave.schedule(titled("second"), chartFile);
    EXPECT_EQ(autosave.stateText(), QStringLiteral("saving"));
    // The second schedule arrives while the autosave is already saving, so no second stateChanged
    // is emitted.
    EXPECT_EQ(states.size(), 1); // saving, announced once
    EXPECT_TRUE(disk.titles.empty());

    // Waits up to five seconds for the next stateChanged, which is the switch to "saved" once the
    // wait has passed.
    ASSERT_TRUE(states.wait(5000));
    EXPECT_EQ(autosave.stateText(), QStringLiteral("saved"));
    // The first copy was replaced by the second before the wait ended, so only "second" reaches
    // the writer.
    EXPECT_EQ(disk.titles, std::vector<QString>{QStringLiteral("second")});
    EXPECT_EQ(disk.locations, std::vector<QUrl>{chartFile});
    EXPECT_FALSE(autosave.hasPending());
}

TEST(ChartAutosave, aFailedWriteKeepsTheCopyAndSaysWhyUntilAWriteSucceeds)
{
    RecordingWriter disk;
    disk.fail = true;
    ChartAutosave autosave(disk.writer());
    autosave.schedule(titled("kept"), chartFile);

    // writePending() writes at once, without waiting, and returns false when the writer throws.
    EXPECT_FALSE(autosave.writePending());
    EXPECT_EQ(autosave.stateText(), QStringLiteral("failed"));
    // The state text holds only the exception's message, while errorMessage() adds the leading
    // sentence.
    EXPECT_EQ(autosave.state().text, QStringLiteral("disk on fire"));
    EXPECT_EQ(autosave.errorMessage(), QStringLiteral("The chart could not be saved: disk on fire"));
    EXPECT_TRUE(autosave.failureAdvice().contains(QDir::toNativeSeparators("/charts/song")));
    // A failed copy stays pending, so a later writePending() can retry it.
    EXPECT_TRUE(autosave.hasPending());

    disk.fail = false;
    // The retry writes the kept copy without a new schedule, and success clears both the error
    // message and the advice.
    EXPECT_TRUE(autosave.writePending());
    EXPECT_EQ(disk.titles, std::vector<QString>{QStringLiteral("kept")});
    EXPECT_EQ(autosave.stateText(), QStringLiteral("saved"));
    EXPECT_TRUE(autosave.errorMessage().isEmpty());
    EXPECT_TRUE(autosave.failureAdvice().isEmpty());
}

TEST(ChartAutosave, whatIsPendingIsWrittenOrDroppedAtOnce)
{
    struct Case {
        const char *name;
        std::function<void(ChartAutosave &)> act;
        bool written;
    };
    const std::vector<Case> cases = {
        {"written now", [](ChartAutosave &a) { EXPECT_TRUE(a.writePending()); }, true},
        {"flushed when going", [](ChartAutosave &a) { a.flush("when the editor was destroyed"); }, true},
        {"dropped", [](ChartAutosave &a) { a.dropPending(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWriter disk;
        auto autosave = std::make_unique<ChartAutosave>(disk.writer());
        autosave->schedule(titled("late"), chartFile);
        c.act(*autosave);
        EXPECT_FALSE(autosave->hasPending());
        // After any of the three acts nothing is pending. Only writePending() and flush() reach
        // the writer; dropPending() discards the copy.
        EXPECT_EQ(disk.titles.size(), c.written ? 1u : 0u);
        // The next change is written on its own, after the wait.
        QSignalSpy states(autosave.get(), &ChartAutosave::stateChanged);
        autosave->schedule(titled("next"), chartFile);
        // Schedule may announce "saving" before "saved", so the loop waits signal by signal. It
        // stops at "saved", or when five seconds pass with no signal.
        while (autosave->stateText() != QStringLiteral("saved") && states.wait(5000)) {
        }
        EXPECT_EQ(autosave->stateText(), QStringLiteral("saved"));
        EXPECT_EQ(disk.titles.back(), QStringLiteral("next"));
        EXPECT_EQ(disk.titles.size(), c.written ? 2u : 1u);
        // Nothing pending counts as written.
        EXPECT_TRUE(autosave->writePending());
    }
}
