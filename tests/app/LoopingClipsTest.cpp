// The application window's looping clips on the real media back end (needs a display): a clip
// plays only while someone can see it. The import sheet lives as long as the window, so what its
// side panel does while the sheet is closed shows here and nowhere smaller.
#include "PreviewAppWindow.h"
#include "TestLoop.h"

#include "ui/LoopingVideoPlayer.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)

using namespace brisola;
using namespace brisola::test;

namespace {

// Every object under `root`, through both the object tree and the item tree (a popup's content and
// a repeater's items hang in only one of them).
void collect(QObject *object, QSet<QObject *> &seen)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    for (QObject *child : object->children())
        collect(child, seen);
    if (auto *item = qobject_cast<QQuickItem *>(object))
        for (QQuickItem *child : item->childItems())
            collect(child, seen);
}

QList<LoopingVideoPlayer *> clipsOf(QQuickWindow *window)
{
    QSet<QObject *> seen;
    collect(window, seen);
    collect(window->contentItem(), seen);
    QList<LoopingVideoPlayer *> clips;
    for (QObject *object : seen)
        if (auto *clip = qobject_cast<LoopingVideoPlayer *>(object))
            clips.append(clip);
    return clips;
}

QList<LoopingVideoPlayer *> playing(QQuickWindow *window)
{
    QList<LoopingVideoPlayer *> result;
    for (LoopingVideoPlayer *clip : clipsOf(window))
        if (clip->player()->playbackState() == QMediaPlayer::PlayingState)
            result.append(clip);
    return result;
}

// Frames the clip's view receives from now on: a clip that plays into a sink that never started
// shows nothing however far its position runs.
class FrameCounter {
public:
    explicit FrameCounter(LoopingVideoPlayer *clip)
    {
        QObject *view = clip->player()->videoOutput();
        auto *sink = view ? view->property("videoSink").value<QVideoSink *>() : nullptr;
        if (sink)
            m_connection =
                QObject::connect(sink, &QVideoSink::videoFrameChanged, sink,
                                 [this](const QVideoFrame &frame) { m_frames += frame.isValid(); });
    }
    ~FrameCounter() { QObject::disconnect(m_connection); }
    FrameCounter(const FrameCounter &) = delete;
    FrameCounter &operator=(const FrameCounter &) = delete;

    bool attached() const { return bool(m_connection); }
    int frames() const { return m_frames; }

private:
    QMetaObject::Connection m_connection;
    int m_frames = 0;
};

// The application window at 1440x900 in preview mode over an empty library.
struct PreviewApp : PreviewAppWindow {
    PreviewApp() : PreviewAppWindow(QSize(1440, 900)) {}

    QObject *sheet() const { return window->findChild<QObject *>(QStringLiteral("importWizardSheet")); }
    QObject *rootModel() const
    {
        QObject *root = window->findChild<QObject *>(QStringLiteral("contentView"));
        return root ? root->property("model").value<QObject *>() : nullptr;
    }
};

// A WAV file the import draft takes; its content is never read here.
QUrl someAudio(const TestHome &home)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral("Take Five.wav"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return QUrl::fromLocalFile(path);
}

// Waits until exactly one clip exists and plays, and that it moves on and reaches its view.
::testing::AssertionResult playsAlone(QQuickWindow *window, const QString &video)
{
    if (!waitUntil([&] { return clipsOf(window).size() == 1 && playing(window).size() == 1; }))
        return ::testing::AssertionFailure() << clipsOf(window).size() << " clips, " << playing(window).size()
                                             << " playing; wanted one, playing";
    LoopingVideoPlayer *clip = playing(window).constFirst();
    if (clip->resourceName() != video)
        return ::testing::AssertionFailure() << "plays " << clip->resourceName().toStdString();
    QPointer<QMediaPlayer> media = clip->player();
    FrameCounter counter(clip);
    if (!counter.attached())
        return ::testing::AssertionFailure() << "the clip has no view";
    const qint64 start = media->position();
    if (!waitUntil([&] { return !media || (media->position() > start + 200 && counter.frames() >= 2); }) ||
        !media)
        return ::testing::AssertionFailure()
               << "the clip does not move on: position " << start << " to "
               << (media ? media->position() : -1) << ", " << counter.frames() << " frames drawn";
    return ::testing::AssertionSuccess();
}

TEST(LoopingClips, theImportSheetsClipPlaysOnlyWhileTheSheetShowsIt)
{
    PreviewApp app;
    ASSERT_TRUE(app.window);
    QObject *sheet = app.sheet();
    QObject *model = app.rootModel();
    ASSERT_TRUE(sheet && model);
    QObject *wizard = sheet->property("wizard").value<QObject *>();
    ASSERT_TRUE(wizard);

    // The home page drawn and every start-up event run: the closed sheet holds no player at all.
    ASSERT_TRUE(
        waitUntil([&] { return app.window->findChild<QQuickItem *>(QStringLiteral("heroDropZone")); }));
    QTest::qWait(0);
    EXPECT_EQ(clipsOf(app.window).size(), 0) << "the closed sheet keeps a player";
    EXPECT_EQ(playing(app.window).size(), 0) << "a clip plays behind the closed sheet";

    model->setProperty("showImportWizard", true);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_TRUE(playsAlone(app.window, QStringLiteral("social-guitar")));
    QPointer<LoopingVideoPlayer> first = playing(app.window).value(0);

    // A step change lets the first panel's player go and plays the next one's.
    app.shell->store()->acceptAudio(someAudio(app.home));
    QMetaObject::invokeMethod(wizard, "advance");
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); })) << "the first step's player stays";
    EXPECT_TRUE(playsAlone(app.window, QStringLiteral("plans-drums")));

    // Out of sight, the clip pauses and keeps its place; back in sight it plays on.
    QPointer<LoopingVideoPlayer> second = playing(app.window).value(0);
    ASSERT_TRUE(second);
    app.window->hide();
    EXPECT_TRUE(waitUntil([&] { return playing(app.window).isEmpty(); })) << "it plays in a hidden window";
    EXPECT_FALSE(second.isNull());
    app.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window));
    EXPECT_TRUE(playsAlone(app.window, QStringLiteral("plans-drums")));

    // Closing the sheet pauses the clip and releases its player.
    bool pausedOnClosing = false;
    QObject::connect(
        second->player(), &QMediaPlayer::playbackStateChanged, second->player(),
        [&](QMediaPlayer::PlaybackState state) { pausedOnClosing |= state != QMediaPlayer::PlayingState; });
    QMetaObject::invokeMethod(sheet, "close");
    EXPECT_TRUE(waitUntil([&] { return second.isNull(); })) << "the closed sheet keeps its player";
    EXPECT_TRUE(pausedOnClosing);
    EXPECT_EQ(clipsOf(app.window).size(), 0);

    // Opened again, it starts over at the first step with a player of its own.
    model->setProperty("showImportWizard", true);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_TRUE(playsAlone(app.window, QStringLiteral("social-guitar")));
}

TEST(LoopingClips, aSheetTooNarrowForItsPanelMakesNoPlayer)
{
    PreviewApp app;
    ASSERT_TRUE(app.window);
    app.window->resize(700, 540);
    QObject *sheet = app.sheet();
    QObject *model = app.rootModel();
    ASSERT_TRUE(sheet && model);
    model->setProperty("showImportWizard", true);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return sheet->property("width").toDouble() < 760; }));
    QTest::qWait(0);
    EXPECT_EQ(clipsOf(app.window).size(), 0);

    // Widened while open, the sheet shows its panel, and that one plays.
    app.window->resize(1440, 900);
    EXPECT_TRUE(playsAlone(app.window, QStringLiteral("social-guitar")));
}

} // namespace
