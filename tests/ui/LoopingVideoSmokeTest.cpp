// Plays a tiny MPEG-4 file made here with ffmpeg on the real media back end (needs a display).
#include "ui/LoopingVideoPlayer.h"

#include "TestClip.h"
#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)

namespace brisola {
namespace {

TEST(LoopingVideoSmoke, aFoundVideoPlaysMutedAndStartsOverAtItsEnd)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("ONBOARDING")));
    ASSERT_TRUE(brisola::test::makeTestClip(ffmpeg, root.filePath(QStringLiteral("ONBOARDING/loop.mp4")),
                                            /*withSound=*/true));

    LoopingVideoPlayer video(QStringLiteral("loop"), QStringLiteral("ONBOARDING"),
                             ResourceLocator({root.path()}));
    ASSERT_TRUE(video.found());
    EXPECT_EQ(video.player()->audioOutput(), nullptr);
    EXPECT_EQ(video.player()->loops(), QMediaPlayer::Infinite);
    EXPECT_EQ(video.player()->playbackState(), QMediaPlayer::StoppedState);

    video.play();
    qint64 latest = 0;
    bool wrapped = false;
    brisola::test::waitUntil([&] {
        const qint64 now = video.player()->position();
        wrapped = wrapped || (latest > 500 && now < latest - 300);
        latest = std::max(latest, now);
        return wrapped;
    });
    EXPECT_NE(video.player()->error(), QMediaPlayer::FormatError)
        << video.player()->errorString().toStdString();
    EXPECT_TRUE(wrapped) << "position never went back to the start; last " << latest;
    EXPECT_EQ(video.player()->playbackState(), QMediaPlayer::PlayingState);
    video.pause();
    EXPECT_EQ(video.player()->playbackState(), QMediaPlayer::PausedState);
}

// A clip whose start finds the window's thread busy for longer than the video sink waits for it
// (building a screen, a page's first load) still shows its picture once the thread is free.
TEST(LoopingVideoSmoke, aClipStartedWhileTheWindowIsBusyStillShowsItsPicture)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("ONBOARDING")));
    ASSERT_TRUE(brisola::test::makeTestClip(ffmpeg, root.filePath(QStringLiteral("ONBOARDING/loop.mp4"))));

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/Ui/LoopingVideoView.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    LoopingVideoPlayer clip(QStringLiteral("loop"), QStringLiteral("ONBOARDING"),
                            ResourceLocator({root.path()}));
    ASSERT_TRUE(clip.found());
    view.rootObject()->setProperty("player", QVariant::fromValue(static_cast<QObject *>(&clip)));
    auto *sink = view.rootObject()->property("videoSink").value<QVideoSink *>();
    ASSERT_NE(sink, nullptr);
    int frames = 0;
    QObject::connect(sink, &QVideoSink::videoFrameChanged, sink,
                     [&](const QVideoFrame &frame) { frames += frame.isValid(); });

    clip.play();
    // The window's thread held well past the sink's one second of patience.
    QThread::sleep(10);
    EXPECT_TRUE(brisola::test::waitUntil([&] { return frames >= 3; }))
        << frames << " frames; " << clip.player()->errorString().toStdString();
    EXPECT_EQ(clip.player()->playbackState(), QMediaPlayer::PlayingState);
}

// A file that cannot play is tried again only a few times: no loop runs on behind a blank clip.
TEST(LoopingVideoSmoke, anUnreadableClipGivesUpAfterAFewStarts)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("ONBOARDING")));
    QFile file(root.filePath(QStringLiteral("ONBOARDING/broken.mp4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    LoopingVideoPlayer clip(QStringLiteral("broken"), QStringLiteral("ONBOARDING"),
                            ResourceLocator({root.path()}));
    ASSERT_TRUE(clip.found());
    int starts = 0;
    QObject::connect(clip.player(), &QMediaPlayer::sourceChanged, clip.player(),
                     [&](const QUrl &source) { starts += !source.isEmpty(); });

    clip.play();
    ASSERT_TRUE(brisola::test::waitUntil(
        [&] { return starts == 3 && clip.player()->error() != QMediaPlayer::NoError; }));
    // The last failure's answer is queued behind it; it must start nothing more.
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(starts, 3);
}

} // namespace
} // namespace brisola
