#include "playback/AudioOutputFactory.h"

#include "playback/ManualOutput.h"
#include "playback/NullOutput.h"
#include "playback/PulseAudioOutput.h"

namespace brisola {

AudioOutputFactory::AudioOutputFactory(Kind kind, QObject *parent) : QObject(parent), m_kind(kind) {}

AudioOutputFactory::~AudioOutputFactory() = default;

std::unique_ptr<AudioOutput> AudioOutputFactory::makeOutput()
{
    switch (m_kind) {
    case Kind::SoundCard:
        // Without a sound server its start fails with a sentence the player shows; each Play tries
        // again.
        return std::make_unique<PulseAudioOutput>();
    case Kind::Silent:
        return std::make_unique<NullOutput>();
    case Kind::Manual: {
        auto output = std::make_unique<ManualOutput>(kManualSampleRate);
        m_manualOutputs.push_back(output.get());
        return output;
    }
    }
    return std::make_unique<NullOutput>();
}

ManualOutput *AudioOutputFactory::lastManualOutput() const
{
    return m_manualOutputs.empty() ? nullptr : m_manualOutputs.back();
}

} // namespace brisola
