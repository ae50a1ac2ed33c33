// Changing the key from the toolbar while the song plays, heard at the output of the real
// practice player.
#include "EditorTestSupport.h"
#include "HeardSound.h"

#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"

#include <QCoreApplication>

using namespace brisola;
using namespace brisola::test;
using namespace brisola::test::HeardSound;

namespace {

constexpr int kRate = 48000;
constexpr double kToneHz = 440;

} // namespace

TEST_F(EditorTest, keyChangesWhilePlayingSoundWithoutClickOrGapAndAtOnce)
{
    std::vector<float> song(std::size_t(8 * kRate) * 2, 0.0f);
    tone(song, kRate, 0, 8, kToneHz, 0.5f);
    ASSERT_TRUE(writeWav(project.audioURL->toLocalFile(), kRate, 2, song));
    writeChart(makeChart(16));
    auto manual = std::make_unique<ManualOutput>(kRate);
    ManualOutput &output = *manual;
    auto practice = std::make_unique<PracticePlaybackEngine>(std::move(manual));
    PracticePlaybackEngine &engine = *practice;
    ChartEditorViewModel editor(project, std::move(practice), store->engineJobs());
    ASSERT_TRUE(editor.hasDocument());
    ASSERT_GT(engine.duration(), 7.9);

    // The sound card keeps pulling while the main thread works: whenever playback stops on the way
    // to a new key, the output renders on as the render thread would meanwhile.
    std::vector<float> heard;
    auto renderOnly = [&](double seconds) {
        for (int left = int(seconds * kRate); left > 0; left -= 480) {
            const auto part = output.render(std::min(left, 480));
            heard.insert(heard.end(), part.begin(), part.end());
        }
    };
    auto renderInto = [&](double seconds) {
        renderOnly(seconds);
        QCoreApplication::processEvents();
        engine.graph().deliverEvents();
    };
    QObject::connect(&engine, &PracticePlayer::isPlayingChanged, [&] {
        if (!engine.isPlaying())
            renderOnly(0.01);
    });

    engine.setClickEnabled(false); // the tone alone, so that every step is the music's own
    engine.play();
    renderInto(0.5);
    std::vector<std::pair<int, int64_t>> changes; // key, the frame it was chosen at
    for (int key : {2, -2, 5, 0}) {
        changes.emplace_back(key, int64_t(heard.size() / 2));
        editor.transposeTo(key);
        renderInto(0.6);
    }
    ASSERT_TRUE(engine.isPlaying());

    EXPECT_LT(worstStep(heard, kRate, kToneHz * std::pow(2.0, 5.0 / 12)), 1.15) << "a click";
    EXPECT_LE(longestSilence(heard, kRate / 10), kRate / 200) << "a gap longer than 5 ms";
    for (const auto &[key, at] : changes) {
        SCOPED_TRACE(key);
        const double heardHz = kToneHz * std::pow(2.0, key / 12.0);
        // The 40 ms up to 100 ms after the choice already carry the new key.
        EXPECT_GT(shareAt(heard, kRate, at + kRate * 6 / 100, at + kRate / 10, heardHz), 0.5);
    }
}
