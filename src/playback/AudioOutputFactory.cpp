#include "playback/AudioOutputFactory.h"

#include "playback/ManualOutput.h"
#include "playback/NullOutput.h"
#include "playback/QtAudioOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace brisola {

AudioOutputFactory::AudioOutputFactory(Kind kind, std::function<bool()> hasSoundDevice, QObject *parent)
    : QObject(parent), m_kind(kind), m_hasSoundDevice(std::move(hasSoundDevice))
{
    if (!m_hasSoundDevice)
        m_hasSoundDevice = [] { return !QMediaDevices::defaultAudioOutput().isNull(); };
}

AudioOutputFactory::~AudioOutputFactory() = default;

std::unique_ptr<AudioOutput> AudioOutputFactory::makeOutput()
{
    switch (m_kind) {
    case Kind::SoundCard:
        if (m_hasSoundDevice())
            return std::make_unique<QtAudioOutput>();
        // The cursor still runs; the player says why nothing is heard.
        return std::make_unique<NullOutput>(48000, QtAudioOutput::noDeviceText());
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
