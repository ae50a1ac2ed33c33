// The reader's playback model: preparation and its failures, the sounding beat, playing from a
// beat, and the transport bar's hand-offs, on a real practice player rendering into a manual output.
#include "TestAudio.h"

#include "chart/ChartDocumentStore.h"
#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "reader/ScorePlaybackModel.h"

#include "RecordingPracticePlayer.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <memory>

using namespace brisola;

namespace {

constexpr int kRate = 48000;

class ScorePlaybackModelTest : public ::testing::Test {
protected:
    // A project folder with, as asked, a chart document whose beats fall at the given times and
    // a reference audio file of the given length.
    BrizProject project(const std::vector<double> &beatTimes, std::optional<double> audioSeconds)
    {
        const QString folder = home.path() + QStringLiteral("/Song%1").arg(++projects);
        QDir().mkpath(folder);
        BrizProject p;
        p.id = folder;
        p.title = QStringLiteral("Song");
        p.folderURL = QUrl::fromLocalFile(folder);
        p.pdfURL = QUrl::fromLocalFile(folder + QStringLiteral("/score.pdf"));
        if (!beatTimes.empty()) {
            ChartDocument document;
            document.metadata.createdAt = document.metadata.updatedAt = QDateTime::currentDateTimeUtc();
            ChartMeasure measure;
            document.measures.push_back(measure);
            document.sync.source = ChartSyncMap::Source::detectedBeats;
            for (std::size_t i = 0; i < beatTimes.size(); ++i)
                document.sync.beats.push_back(
                    {newUuid(), measure.id, static_cast<std::int64_t>(i), beatTimes[i], i == 0});
            ChartDocumentStore::save(document, ChartDocumentStore::documentURL(p));
        }
        if (audioSeconds) {
            const QString audio = folder + QStringLiteral("/song.wav");
            EXPECT_TRUE(test::writeWav(audio, kRate, 2, test::sine(kRate, 2, *audioSeconds, 440, 0.2f)));
            p.audioURL = QUrl::fromLocalFile(audio);
        }
        return p;
    }

    std::unique_ptr<ScorePlaybackModel> make(const BrizProject &p)
    {
        auto manual = std::make_unique<ManualOutput>(kRate);
        output = manual.get();
        auto engine = std::make_unique<PracticePlaybackEngine>(std::move(manual));
        player = engine.get();
        return std::make_unique<ScorePlaybackModel>(p, std::move(engine));
    }

    test::TestHome home;
    int projects = 0;
    ManualOutput *output = nullptr;
    PracticePlaybackEngine *player = nullptr;
};

TEST_F(ScorePlaybackModelTest, theActiveBeatLooksFifteenMillisecondsAhead)
{
    struct Case {
        std::vector<double> beats;
        double position;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {{0.010, 1.0}, 0, 0.010},    {{0.016, 1.0}, 0, std::nullopt}, {{0.015, 1.0}, 0, 0.015},
        {{1.0, 1.5}, 1.490, 1.5},    {{1.0, 1.5}, 1.480, 1.0},        {{1.0, 1.5}, 0.5, std::nullopt},
        {{1.0, 1.5, 2.0}, 2.5, 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        auto model = make(project(c.beats, 3.0));
        ASSERT_FALSE(model->errorMessage());
        player->seek(c.position);
        const std::optional<ResolvedChartBeat> active = model->activeBeat();
        ASSERT_EQ(active.has_value(), c.expected.has_value());
        if (active) {
            EXPECT_DOUBLE_EQ(active->time, *c.expected);
            EXPECT_EQ(model->activeBeatIdText(), uuidText(active->id)) << "announced as it changed";
        }
    }
}

TEST_F(ScorePlaybackModelTest, preparationFailuresAndTheBarsMessage)
{
    struct Case {
        const char *name;
        std::vector<double> beats;
        std::optional<double> audio;
        bool damageAudio = false;
        bool damageDocument = false;
        QString message; // empty: the failure's own text, not empty
        std::size_t beatCount;
        double duration;
    };
    const Case cases[] = {
        {"ready", {0.5, 1.0}, 2.0, false, false, QString(), 2, 2.0},
        {"no chart document, audio",
         {},
         2.0,
         false,
         false,
         "There is no beat data to sync this score.",
         0,
         0},
        {"no audio",
         {0.5, 1.0},
         std::nullopt,
         false,
         false,
         "This transcription has no reference audio.",
         2,
         0},
        {"audio unreadable", {0.5, 1.0}, 2.0, true, false, "*", 2, 0},
        {"document unreadable", {0.5}, 2.0, false, true, "*", 0, 0},
        {"no chart document, audio unreadable",
         {},
         2.0,
         true,
         false,
         "There is no beat data to sync this score.",
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BrizProject p = project(c.beats, c.audio);
        if (c.damageAudio) {
            QFile file(p.audioURL->toLocalFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not audio at all");
        }
        if (c.damageDocument) {
            QFile file(ChartDocumentStore::documentURL(p).toLocalFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("{ broken");
        }
        auto model = make(p);
        EXPECT_EQ(model->beats().size(), c.beatCount);
        EXPECT_NEAR(player->duration(), c.duration, 0.01);
        if (c.message.isNull()) {
            EXPECT_FALSE(model->errorMessage());
            EXPECT_FALSE(model->errorMessageValue().isValid());
        } else {
            ASSERT_TRUE(model->errorMessage());
            EXPECT_FALSE(model->errorMessage()->isEmpty());
            if (c.message != QStringLiteral("*")) {
                EXPECT_EQ(*model->errorMessage(), c.message);
            }
            EXPECT_EQ(model->errorMessageValue().toString(), *model->errorMessage());
            EXPECT_EQ(model->barErrorMessage().toString(), *model->errorMessage());
        }
    }
}

TEST_F(ScorePlaybackModelTest, withoutChartDocumentNothingPlaysAndTheModelsMessageStands)
{
    auto model = make(project({}, 2.0));
    EXPECT_FALSE(model->activeBeat());
    EXPECT_EQ(player->duration(), 0) << "the audio is not loaded without beats";
    model->toggle();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->errorMessage().isNull()) << "playing with nothing loaded fails in the player";
    EXPECT_EQ(model->barErrorMessage().toString(),
              QStringLiteral("There is no beat data to sync this score."));

    // A player failure shows only while the model has none of its own.
    auto empty = make(project({0.5}, std::nullopt));
    QSignalSpy changed(empty.get(), &ScorePlaybackModel::changed);
    empty->toggle();
    EXPECT_FALSE(player->errorMessage().isNull()) << "playing with nothing loaded fails in the player";
    EXPECT_EQ(empty->barErrorMessage().toString(),
              QStringLiteral("This transcription has no reference audio."));
    EXPECT_GE(changed.count(), 1) << "every player change is announced again";
}

TEST_F(ScorePlaybackModelTest, playFromSeeksToTheBeatAndStartsOnlyWhenStopped)
{
    BrizProject p = project({0.5, 1.0, 1.5}, 3.0);
    auto recording = std::make_unique<test::RecordingPracticePlayer>();
    test::RecordingPracticePlayer *fake = recording.get();
    ScorePlaybackModel model(p, std::move(recording));
    ASSERT_EQ(fake->beats.size(), 3u) << "the same beats go to the player";
    EXPECT_DOUBLE_EQ(fake->beats[1].time, 1.0);
    EXPECT_TRUE(fake->beats[0].isDownbeat);
    fake->calls.clear();

    model.play(newUuid());
    model.playFrom(QStringLiteral("not an id"));
    EXPECT_TRUE(fake->calls.isEmpty());

    model.play(model.beats()[1].id);
    EXPECT_EQ(fake->calls, QStringList({"seek 1", "play"}));
    EXPECT_EQ(model.activeBeatIdText(), uuidText(model.beats()[1].id));
    fake->calls.clear();
    model.playFrom(uuidText(model.beats()[2].id));
    EXPECT_EQ(fake->calls, QStringList({"seek 1.5"})) << "already playing: no second start";
}

TEST_F(ScorePlaybackModelTest, theMetronomeSwitchWhilePlayingRestartsAtTheSamePlace)
{
    auto model = make(project({0.5, 1.0, 1.5}, 3.0));
    model->toggle();
    test::renderAndDeliver(*output, player->graph(), 0.5, kRate);
    player->updateCurrentTime();
    const double before = player->currentTime();
    ASSERT_GT(before, 0.3);
    player->setClickEnabled(false);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), before, 0.02);
    EXPECT_FALSE(player->clickEnabled());
}

TEST_F(ScorePlaybackModelTest, leavingStopsWithoutResettingThePosition)
{
    auto model = make(project({0.5, 1.0}, 3.0));
    model->play(model->beats()[1].id);
    ASSERT_TRUE(player->isPlaying());
    model->leave();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 1.0, 0.02);
}

} // namespace
