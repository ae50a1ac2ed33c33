#pragma once

#include "playback/AudioOutput.h"

#include <QObject>

#include <memory>
#include <vector>

namespace brisola {

class ManualOutput;

// Makes the output each player renders into. Built once by the composition root and handed to
// every screen that plays sound, so all players of a run go to the same kind of output.
class AudioOutputFactory : public QObject {
    Q_OBJECT

public:
    enum class Kind {
        SoundCard, // the system's default output; a start fails while the system has none
        Silent,    // real-time silent rendering, for running without sound
        Manual,    // renders only when a test asks
    };

    explicit AudioOutputFactory(Kind kind, QObject *parent = nullptr);
    ~AudioOutputFactory() override;

    Kind kind() const { return m_kind; }

    // A new output for one player; the player owns it.
    std::unique_ptr<AudioOutput> makeOutput();

    // Manual kind: the outputs made so far, oldest first. Each lives as long as the player that
    // owns it.
    const std::vector<ManualOutput *> &manualOutputs() const { return m_manualOutputs; }
    ManualOutput *lastManualOutput() const;

    static constexpr double kManualSampleRate = 48000;

private:
    Kind m_kind;
    std::vector<ManualOutput *> m_manualOutputs;
};

} // namespace brisola
