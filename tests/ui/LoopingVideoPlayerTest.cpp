/*
 * Checks that a player made for a video missing from its resource root stays usable. It reports
 * not found, has no source and no audio output, and play and pause run without a resource error.
 */
#include "ui/LoopingVideoPlayer.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace brisola {
namespace {

TEST(LoopingVideoPlayer, aMissingVideoGivesASilentEmptyPlayerThatStillPlaysAndPauses)
{
    QTemporaryDir root;
    LoopingVideoPlayer video(QStringLiteral("nothing-here"), QStringLiteral("ONBOARDING"),
                             ResourceLocator({root.path()}));
    EXPECT_FALSE(video.found());
    EXPECT_TRUE(video.player()->source().isEmpty());
    EXPECT_EQ(video.player()->audioOutput(), nullptr);
    video.play();
    video.pause();
    EXPECT_NE(video.player()->error(), QMediaPlayer::ResourceError);
}

} // namespace
} // namespace brisola
