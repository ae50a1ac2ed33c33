// The autosave: half a second after the last change, and never losing the last edit on close,
// quit or destruction.
#include "EditorTestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace brisola;
using namespace brisola::test;

namespace {

// Stands a plain file where the transcription folder was, so no write into it can succeed
// (whoever runs the test); the folder comes back when it goes.
class BlockedFolder {
public:
    explicit BlockedFolder(const QString &folder)
        : m_folder(folder), m_aside(folder + QStringLiteral(".aside"))
    {
        m_blocked = QDir().rename(m_folder, m_aside) && QFile(m_folder).open(QIODevice::WriteOnly);
    }
    ~BlockedFolder() { release(); }
    bool blocked() const { return m_blocked; }
    void release()
    {
        if (!m_blocked)
            return;
        QFile::remove(m_folder);
        QDir().rename(m_aside, m_folder);
        m_blocked = false;
    }

private:
    QString m_folder, m_aside;
    bool m_blocked = false;
};

std::int64_t savedMeasuresPerRow(const QString &path)
{
    return ChartDocumentStore::load(QUrl::fromLocalFile(path)).style.measuresPerRow;
}

} // namespace

TEST_F(EditorTest, twoEditsInQuickSuccessionAreWrittenOnceInTheSecondState)
{
    auto editor = openChart(makeChart(4));
    const QByteArray before = fileBytes(chartPath());
    QSignalSpy states(editor.get(), &ChartEditorViewModel::saveStateChanged);

    editor->setMeasuresPerRow(2);
    EXPECT_EQ(editor->saveStateText(), QStringLiteral("saving"));
    // The second edit and the look come from timers of the autosave's own event loop, which fires
    // due timers in the order of their times even when a busy machine holds the loop up: 550 ms
    // after the first edit and 350 ms after the second, the write must still be waiting.
    QString stateSeen;
    QByteArray fileSeen;
    QTimer::singleShot(200, Qt::PreciseTimer, editor.get(), [&] { editor->setMeasuresPerRow(3); });
    QTimer::singleShot(550, Qt::PreciseTimer, editor.get(), [&] {
        stateSeen = editor->saveStateText();
        fileSeen = fileBytes(chartPath());
    });
    ASSERT_TRUE(waitUntil([&] { return editor->saveStateText() == QStringLiteral("saved"); }));
    ASSERT_TRUE(waitUntil([&] { return !stateSeen.isEmpty(); }));
    EXPECT_EQ(stateSeen.toStdString(), "saving");
    EXPECT_TRUE(fileSeen == before) << "written before the second edit's wait was over";
    EXPECT_EQ(savedMeasuresPerRow(chartPath()), 3);
    // saving once, saved once: one write.
    EXPECT_EQ(states.count(), 2);
    // The write kept the previous file as its backup: the chart as it was opened.
    EXPECT_EQ(savedMeasuresPerRow(ChartDocumentStore::backupPath(chartPath())), 4);
}

TEST_F(EditorTest, closingSoonAfterAnEditWritesItAtOnce)
{
    auto editor = openChart(makeChart(4));
    editor->setMeasuresPerRow(2);
    // Closed from a timer due before the autosave's, so the write is still waiting when it closes.
    QString stateBefore;
    bool closed = false;
    QTimer::singleShot(300, Qt::PreciseTimer, editor.get(), [&] {
        stateBefore = editor->saveStateText();
        closed = editor->close();
    });
    ASSERT_TRUE(waitUntil([&] { return !stateBefore.isEmpty(); }));
    EXPECT_EQ(stateBefore.toStdString(), "saving");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(editor->isClosed());
    EXPECT_EQ(editor->saveStateText(), QStringLiteral("saved"));
    EXPECT_EQ(savedMeasuresPerRow(chartPath()), 2);
    // A closed editor takes no more edits, so nothing can be written after it.
    editor->setMeasuresPerRow(5);
    EXPECT_EQ(editor->document()->style.measuresPerRow, 2);
}

TEST_F(EditorTest, destroyingTheEditorWritesAPendingEdit)
{
    auto editor = openChart(makeChart(4));
    editor->setMeasuresPerRow(2);
    editor.reset();
    EXPECT_EQ(savedMeasuresPerRow(chartPath()), 2);
}

TEST_F(EditorTest, quittingTheApplicationWritesAPendingEdit)
{
    auto editor = openChart(makeChart(4));
    editor->setMeasuresPerRow(2);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(editor->saveStateText(), QStringLiteral("saved"));
    EXPECT_EQ(savedMeasuresPerRow(chartPath()), 2);
}

TEST_F(EditorTest, aFailedWriteShowsItsTextUntilALaterWriteSucceeds)
{
    auto editor = openChart(makeChart(4));
    BlockedFolder blocked(folder);
    ASSERT_TRUE(blocked.blocked());

    editor->setMeasuresPerRow(2);
    ASSERT_TRUE(waitUntil([&] { return editor->saveStateText() != QStringLiteral("saving"); }));
    EXPECT_EQ(editor->saveStateText(), QStringLiteral("failed"));
    EXPECT_FALSE(editor->saveState().text.isEmpty());
    EXPECT_EQ(editor->saveErrorMessage(),
              QStringLiteral("The chart could not be saved: ") + editor->saveState().text);
    EXPECT_EQ(editor->document()->style.measuresPerRow, 2); // the edit stays in memory
    // Closing cannot put it on disk either: the editor stays open.
    EXPECT_FALSE(editor->close());
    EXPECT_FALSE(editor->isClosed());

    blocked.release();
    editor->setMeasuresPerRow(3);
    ASSERT_TRUE(waitUntil([&] { return editor->saveStateText() == QStringLiteral("saved"); }));
    EXPECT_TRUE(editor->saveErrorMessage().isEmpty());
    EXPECT_EQ(savedMeasuresPerRow(chartPath()), 3);
}

TEST_F(EditorTest, closingAfterAFailedWriteTriesAgain)
{
    auto editor = openChart(makeChart(4));
    BlockedFolder blocked(folder);
    ASSERT_TRUE(blocked.blocked());
    editor->setMeasuresPerRow(2);
    EXPECT_FALSE(editor->close());
    blocked.release();
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(savedMeasuresPerRow(chartPath()), 2);
}

// Leaving is held while the last edit cannot be written; the user is told which folder and what
// to do, and may leave without the edit, which then never reaches the file.
TEST_F(EditorTest, aFailedSaveNamesItsFolderAndCanBeLeftWithoutTheEdit)
{
    auto editor = openChart(makeChart(4));
    const QByteArray before = fileBytes(chartPath());
    EXPECT_TRUE(editor->saveFailureAdvice().isEmpty());
    BlockedFolder blocked(folder);
    ASSERT_TRUE(blocked.blocked());
    editor->setMeasuresPerRow(2);
    EXPECT_FALSE(editor->close());
    EXPECT_TRUE(editor->saveFailureAdvice().contains(QDir::toNativeSeparators(folder)))
        << editor->saveFailureAdvice().toStdString();
    EXPECT_TRUE(editor->saveFailureAdvice().contains(QStringLiteral("permissions")));

    editor->closeWithoutSaving();
    EXPECT_TRUE(editor->isClosed());
    blocked.release();
    editor.reset();
    EXPECT_EQ(fileBytes(chartPath()), before);
}

TEST(EditorSaveAdvice, saysWhatToDoForTheFolderItCouldNotWrite)
{
    QTemporaryDir home;
    const QString writable = home.path();
    const QString missing = home.filePath(QStringLiteral("gone"));
    const struct {
        QString folder;
        qint64 freeBytes;
        const char *says;
    } cases[] = {
        {missing, 1 << 30, "cannot be written to"},
        {writable, 4096, "is full"},
        {writable, -1, "Free some space on its disk, or check"},
        {writable, qint64(1) << 34, "Free some space on its disk, or check"},
    };
    for (const auto &c : cases) {
        const QString advice = ChartEditorViewModel::saveFailureAdvice(c.folder, c.freeBytes);
        EXPECT_TRUE(advice.contains(QString::fromUtf8(c.says))) << advice.toStdString();
        EXPECT_TRUE(advice.contains(QStringLiteral("“") + c.folder + QStringLiteral("”")))
            << advice.toStdString();
    }
}

TEST_F(EditorTest, aWriteThatFailsWhenTheEditorGoesAwayIsLogged)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg && QByteArray(context.category) == "com.brisola.mac.ChartEditor")
                warnings << message;
        });
    {
        auto editor = openChart(makeChart(4));
        BlockedFolder blocked(folder);
        ASSERT_TRUE(blocked.blocked());
        editor->setMeasuresPerRow(2);
        editor.reset();
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("The chart could not be saved")))
        << warnings[0].toStdString();
}
