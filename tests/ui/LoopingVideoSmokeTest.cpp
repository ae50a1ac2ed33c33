// Plays a tiny MPEG-4 file made here with ffmpeg on the real media back end (needs a display).
#include "ui/LoopingVideoPlayer.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace brisola {
namespace {

TEST(LoopingVideoSmoke, aFoundVideoPlaysMutedAndStartsOverAtItsEnd)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("ONBOARDING")));
    const QString file = root.filePath(QStringLiteral("ONBOARDING/loop.mp4"));
    QProcess make;
    make.start(ffmpeg,
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10:duration=1"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:v"),
                QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-shortest"), file});
    ASSERT_TRUE(make.waitForFinished(brisola::test::testTimeLimitMs()));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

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

} // namespace
} // namespace brisola
