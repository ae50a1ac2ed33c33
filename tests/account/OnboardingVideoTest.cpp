// The wizard's clips on the real media back end (needs a display): one player at a time, each
// step its own, and a missing clip quietly shows nothing.
#include "AccountBench.h"
#include "ui/LoopingVideoPlayer.h"

#include "TestClip.h"
#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// Imports the QML plugins linked into the test, so their types and qrc files are registered before
// any view loads them.
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountTestingPlugin)

namespace brisola {
namespace {

// Holds the log lines keepMessage collects while it is the installed handler. It is shared by
// every test here, so the test that reads it clears it first.
QStringList messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages.append(text);
}

// Each test gets a fresh temporary resource root with an ONBOARDING folder, and BRISOLA_RESOURCES
// points at it. A clip therefore exists only when the test itself writes one there.
class OnboardingVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clips are generated with ffmpeg, so without it every test is skipped rather than
        // failed.
        ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("ONBOARDING")));
        // The previous value is kept so TearDown can restore it for later tests in the same
        // process.
        savedResources = qgetenv("BRISOLA_RESOURCES");
        qputenv("BRISOLA_RESOURCES", root.path().toUtf8());
        qputenv("BRISOLA_NO_ANIMATIONS", "1");
    }
    void TearDown() override
    {
        // Drops any handler a test installed, in case a failed ASSERT returned before that test
        // uninstalled it.
        qInstallMessageHandler(nullptr);
        qputenv("BRISOLA_RESOURCES", savedResources);
    }

    // The wizard at 1280 × 800 on a signed-in store.
    QQuickItem *showWizard()
    {
        // Signs in first and waits for a uid, since the wizard gets the store as its auth property
        // and is checked for a signed-in user.
        bench.signIn(QStringLiteral("video-user"), QVariant(), QStringLiteral("Sam"), QVariant());
        EXPECT_TRUE(test::waitUntil([&] { return !bench.store()->uid().isEmpty(); }));
        // bench is a fixture member, destroyed after view, so the QML engine must never take it
        // over and delete it.
        view.engine()->setObjectOwnership(&bench, QQmlEngine::CppOwnership);
        // Initial properties must be set before setSource, so the root object is created with auth
        // already bound.
        view.setInitialProperties({{QStringLiteral("auth"), QVariant::fromValue(bench.store())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/Account/OnboardingView.qml")));
        view.resize(1280, 800);
        view.show();
        // The streamed message is evaluated only on failure, so first() is reached only when the
        // error list is not empty.
        EXPECT_TRUE(view.errors().isEmpty()) << view.errors().first().toString().toStdString();
        return view.rootObject();
    }

    // Returns the LoopingVideoPlayer behind the single videoPanel item, read through its loop
    // property. It gives null while zero or several panels exist, so a transition that shows both
    // steps counts as not yet shown.
    LoopingVideoPlayer *shownPlayer()
    {
        const auto panels = view.rootObject()->findChildren<QQuickItem *>(QStringLiteral("videoPanel"));
        if (panels.size() != 1)
            return nullptr;
        return qobject_cast<LoopingVideoPlayer *>(panels.first()->property("loop").value<QObject *>());
    }

    QString ffmpeg;
    QTemporaryDir root;
    QByteArray savedResources;
    test::AccountBench bench;
    // Declared last so it is destroyed first, before bench and the resource root the view reads.
    QQuickView view;
};

TEST_F(OnboardingVideo, eachStepPlaysItsOwnClipAndLetsThePreviousPlayerGo)
{
    // The file names match the resourceName each step asks for, checked below: profile-piano for
    // the first step and social-guitar for the second.
    ASSERT_TRUE(test::makeTestClip(ffmpeg, root.filePath(QStringLiteral("ONBOARDING/profile-piano.mp4"))));
    ASSERT_TRUE(test::makeTestClip(ffmpeg, root.filePath(QStringLiteral("ONBOARDING/social-guitar.mp4"))));
    QQuickItem *wizard = showWizard();
    ASSERT_NE(wizard, nullptr);

    ASSERT_TRUE(test::waitUntil([&] { return shownPlayer() != nullptr; }));
    QPointer<LoopingVideoPlayer> first = shownPlayer();
    EXPECT_EQ(first->resourceName(), QStringLiteral("profile-piano"));
    ASSERT_TRUE(first->found());
    // A position past 200 ms proves the clip really decodes and advances, not just that play was
    // called. The player's error string explains a failure.
    EXPECT_TRUE(test::waitUntil([&] { return first->player()->position() > 200; }))
        << first->player()->errorString().toStdString();
    EXPECT_EQ(first->player()->playbackState(), QMediaPlayer::PlayingState);
    QMediaPlayer *firstMedia = first->player();
    bool pausedOnLeaving = false;
    // Records whether the first player ever entered PausedState. firstMedia is the context object,
    // so the connection goes away together with that player.
    QObject::connect(firstMedia, &QMediaPlayer::playbackStateChanged, firstMedia,
                     [&](QMediaPlayer::PlaybackState state) {
                         pausedOnLeaving = pausedOnLeaving || state == QMediaPlayer::PausedState;
                     });

    // Calls the wizard's move method with 1 to go one step forward. The old player should pause
    // and then be destroyed, which the QPointer shows by turning null.
    QMetaObject::invokeMethod(wizard, "move", Q_ARG(QVariant, 1));
    EXPECT_TRUE(test::waitUntil([&] { return first.isNull(); })) << "the old player stays";
    EXPECT_TRUE(pausedOnLeaving);
    ASSERT_TRUE(test::waitUntil([&] { return shownPlayer() != nullptr; }));
    LoopingVideoPlayer *second = shownPlayer();
    EXPECT_EQ(second->resourceName(), QStringLiteral("social-guitar"));
    EXPECT_TRUE(test::waitUntil([&] { return second->player()->position() > 200; }));
    // Exactly one player remains in the whole tree, so the first one was destroyed rather than
    // merely hidden.
    EXPECT_EQ(view.rootObject()->findChildren<LoopingVideoPlayer *>().size(), 1);
}

// Out of sight (a hidden window, a window too narrow for the video column) no clip plays.
TEST_F(OnboardingVideo, aClipPlaysOnlyWhileTheWideWizardIsInSight)
{
    ASSERT_TRUE(test::makeTestClip(ffmpeg, root.filePath(QStringLiteral("ONBOARDING/profile-piano.mp4"))));
    QQuickItem *wizard = showWizard();
    ASSERT_NE(wizard, nullptr);
    // Counts the players in PlayingState across the whole tree, so a lingering second player would
    // show up as 2.
    const auto playing = [&] {
        int count = 0;
        for (LoopingVideoPlayer *clip : view.rootObject()->findChildren<LoopingVideoPlayer *>())
            count += clip->player()->playbackState() == QMediaPlayer::PlayingState;
        return count;
    };
    ASSERT_TRUE(test::waitUntil([&] { return shownPlayer() != nullptr && playing() == 1; }));
    QPointer<LoopingVideoPlayer> clip = shownPlayer();

    // Hiding must pause the clip but keep its player. Showing the window again then resumes the
    // same player instead of building a new one.
    view.hide();
    EXPECT_TRUE(test::waitUntil([&] { return playing() == 0; })) << "it plays in a hidden window";
    EXPECT_FALSE(clip.isNull()) << "a hidden window loses its clip";
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(test::waitUntil([&] { return playing() == 1; }));
    // The position is sampled after resuming. Moving 200 ms beyond it shows that playback
    // continues.
    const qint64 position = clip->player()->position();
    EXPECT_TRUE(test::waitUntil([&] { return clip->player()->position() > position + 200; }));

    // At 1119 px the wizard drops to one column and must destroy the player, not just pause it.
    // Widening back to 1280 must bring a new player that plays.
    view.resize(1119, 800);
    EXPECT_TRUE(test::waitUntil([&] { return clip.isNull(); })) << "the one-column wizard keeps a player";
    EXPECT_TRUE(view.rootObject()->findChildren<LoopingVideoPlayer *>().isEmpty());
    view.resize(1280, 800);
    EXPECT_TRUE(test::waitUntil([&] { return shownPlayer() != nullptr && playing() == 1; }));
}

TEST_F(OnboardingVideo, aMissingClipShowsThePanelWithoutAnError)
{
    // Every log line is collected while the panel loads, so the test can check afterwards that
    // nothing about media or errors was printed.
    messages.clear();
    qInstallMessageHandler(keepMessage);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // The panel is loaded on its own, given a clip name with no file in the resource root and a
    // red accent.
    view.setInitialProperties({{QStringLiteral("video"), QStringLiteral("no-such-clip")},
                               {QStringLiteral("accent"), QColor(Qt::red)}});
    view.setSource(
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/Account/OnboardingVideoPanel.qml")));
    ASSERT_TRUE(view.errors().isEmpty()) << view.errors().first().toString().toStdString();
    view.resize(560, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *player = qobject_cast<LoopingVideoPlayer *>(view.rootObject()->property("loop").value<QObject *>());
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->found());
    EXPECT_EQ(player->player()->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(player->player()->error(), QMediaPlayer::NoError);
    // The accent dot still shows, so the panel renders even when its clip is missing.
    auto *dot = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("accentDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(dot->isVisible());
    QCoreApplication::processEvents(); // what the show queued, errors included
    qInstallMessageHandler(nullptr);
    // Any message containing media or error, in any letter case, fails the test. The match is
    // broad, so unrelated warnings with those words fail it too.
    for (const QString &message : messages)
        EXPECT_FALSE(message.contains(QLatin1String("media"), Qt::CaseInsensitive) ||
                     message.contains(QLatin1String("error"), Qt::CaseInsensitive))
            << message.toStdString();
}

} // namespace
} // namespace brisola
