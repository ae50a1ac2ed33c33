#include "playback/PlaybackTransport.h"

#include "playback/AudioError.h"
#include "playback/MetronomeClick.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace brisola {

PlaybackTransport::PlaybackTransport(std::unique_ptr<AudioOutput> output, Hooks hooks)
    : m_output(std::move(output)), m_graph(m_output->sampleRate()), m_hooks(std::move(hooks))
{
    m_timer.setInterval(std::chrono::milliseconds(1000) / 30);
    // Nothing is heard before the output has started: the position stays where the start began.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (!m_waitingForOutput)
            m_hooks.updatePosition();
    });
    m_output->setEvents({[this] { outputStarted(); }, [this](const QString &text) { outputFailed(text); }});
}

PlaybackTransport::~PlaybackTransport()
{
    m_output->stop();
}

void PlaybackTransport::setCurrentTime(double seconds)
{
    if (m_currentTime != seconds) {
        m_currentTime = seconds;
        m_hooks.currentTimeChanged();
    }
}

void PlaybackTransport::setPlaying(bool playing)
{
    if (m_isPlaying != playing) {
        m_isPlaying = playing;
        m_hooks.isPlayingChanged();
    }
}

std::optional<uint64_t> PlaybackTransport::beginStart()
{
    const uint64_t generation = ++m_generation;
    for (PlayerNode *player : m_hooks.players())
        m_graph.stop(player);
    m_waitingForOutput = false;
    m_heldCompletion = nullptr;
    if (!m_output->isRunning() && !m_output->isStarting()) {
        try {
            m_output->start(m_graph);
        } catch (const AudioError &error) {
            m_failedStart = error.text();
            m_hooks.startFailed(m_failedStart);
            return std::nullopt;
        }
    }
    return generation;
}

void PlaybackTransport::started()
{
    // A start the output is still asked for already plays for every caller: a seek, the click
    // switch, a loop or new beats restart it as they restart one that sounds, and Pause cancels it.
    setPlaying(true);
    m_timer.start();
    if (m_output->isStarting()) {
        m_waitingForOutput = true;
        return;
    }
    recovered();
}

void PlaybackTransport::recovered()
{
    if (!m_failedStart.isEmpty())
        m_hooks.startRecovered(std::exchange(m_failedStart, QString()));
}

void PlaybackTransport::outputStarted()
{
    if (!std::exchange(m_waitingForOutput, false))
        return; // stopped meanwhile: the output runs on, silent, for the next start
    recovered();
    if (auto held = std::exchange(m_heldCompletion, nullptr))
        held();
}

void PlaybackTransport::outputFailed(const QString &text)
{
    if (std::exchange(m_waitingForOutput, false)) {
        halt();
        m_failedStart = text;
        m_hooks.startFailed(text);
    } else if (m_isPlaying) {
        m_hooks.updatePosition();
        halt();
        m_failedStart = text;
        m_hooks.outputLost(text);
    }
}

std::function<void()> PlaybackTransport::completion(QObject *owner, uint64_t generation,
                                                    std::function<void()> then)
{
    // The transport lives inside its owner, so a live owner means a live transport.
    return [guard = QPointer<QObject>(owner), this, generation, then = std::move(then)] {
        if (!guard || m_generation != generation)
            return;
        if (m_waitingForOutput)
            m_heldCompletion = then;
        else
            then();
    };
}

void PlaybackTransport::halt()
{
    ++m_generation;
    m_waitingForOutput = false;
    m_heldCompletion = nullptr;
    for (PlayerNode *player : m_hooks.players())
        m_graph.stop(player);
    setPlaying(false);
    m_timer.stop();
}

void PlaybackTransport::pause()
{
    if (!m_waitingForOutput) // else nothing was heard yet: the position stays where it was
        m_hooks.updatePosition();
    halt();
}

void PlaybackTransport::stop(bool resetPosition)
{
    halt();
    if (resetPosition)
        setCurrentTime(0);
}

void PlaybackTransport::seek(double seconds, double duration, const std::function<void()> &play)
{
    if (std::isnan(seconds))
        return;
    const AudioGraph::Batch batch(m_graph); // the sound goes on until the new start is made
    const bool wasPlaying = m_isPlaying;
    stop(false);
    setCurrentTime(std::min(std::max(seconds, 0.0), std::max(duration, 0.0)));
    if (wasPlaying)
        play();
}

void PlaybackTransport::finish(double at)
{
    setCurrentTime(at);
    setPlaying(false);
    m_timer.stop();
}

PlaybackTransport::Clicks PlaybackTransport::makeClicks() const
{
    // One channel: the mixer gives it to both sides, and a pan places it as a mono sound, where a
    // stereo copy panned to one side would sound there twice as loud.
    const AudioFormat format{m_graph.sampleRate(), 1, true};
    return {MetronomeClick::makeClickBuffer(format, MetronomeClick::kNormalFrequency,
                                            MetronomeClick::kNormalAmplitude),
            MetronomeClick::makeClickBuffer(format, MetronomeClick::kAccentedFrequency,
                                            MetronomeClick::kAccentedAmplitude),
            format.sampleRate};
}

} // namespace brisola
