#pragma once

#include "TestAudio.h"

#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace brisola::test {

// A practice player on the manual output, rendered offline, with a folder for its songs.
struct PracticeEngineFixture : ::testing::Test {
    static constexpr int kRate = 48000;

    QTemporaryDir dir;
    ManualOutput *output = nullptr;
    std::unique_ptr<PracticePlaybackEngine> engine;

    void SetUp() override
    {
        auto manual = std::make_unique<ManualOutput>(kRate);
        output = manual.get();
        engine = std::make_unique<PracticePlaybackEngine>(std::move(manual));
    }

    // A stereo WAV of the samples in the fixture's folder; its path.
    QString wavFile(const QString &name, const std::vector<float> &stereo)
    {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(writeWav(path, kRate, 2, stereo));
        return path;
    }

    std::vector<float> render(double seconds)
    {
        return renderAndDeliver(*output, engine->graph(), seconds, kRate);
    }
};

} // namespace brisola::test
