#include "playback/PracticePlaybackEngine.h"

#include "playback/AudioError.h"
#include "playback/MetronomeClick.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(practicePlaybackLog, "com.brisola.mac.PracticePlayback")

namespace brisola {

namespace {
constexpr int64_t kMaxSegmentFrames = 4294967295;
}

PracticePlaybackEngine::PracticePlaybackEngine(std::unique_ptr<AudioOutput> output, QObject *parent)
    : PracticePlayer(parent), m_output(std::move(output)), m_graph(m_output->sampleRate())
{
    m_audioNode = m_graph.addPlayer(PlayerNode::Route::TimePitch);
    m_clickNode = m_graph.addPlayer(PlayerNode::Route::Main);
    m_audioNode->setVolume(m_audioVolume);
    m_clickNode->setVolume(m_clickVolume);
    m_timer.setInterval(std::chrono::milliseconds(1000) / 30);
    connect(&m_timer, &QTimer::timeout, this, &PracticePlaybackEngine::updateCurrentTime);
}

PracticePlaybackEngine::~PracticePlaybackEngine()
{
    m_output->stop();
}

QVariant PracticePlaybackEngine::loopRangeValue() const
{
    return m_loopRange ? QVariant::fromValue(*m_loopRange) : QVariant();
}

void PracticePlaybackEngine::load(const QString &path, const std::vector<PracticeBeat> &beats,
                                  const std::vector<double> &preRollBeatTimes)
{
    stop(true);
    AudioFile file = AudioFile::open(path, m_graph.sampleRate()); // throws; nothing else changes
    m_audioFile = std::move(file);
    m_beats = beats;
    m_preRollBeatTimes = preRollBeatTimes;
    const double duration = m_audioFile->duration();
    if (duration != m_duration) {
        m_duration = duration;
        emit durationChanged();
    }
    const AudioFormat clickFormat{m_graph.sampleRate(), AudioGraph::kChannels, true};
    m_clickSampleRate = clickFormat.sampleRate;
    m_normalClick = MetronomeClick::makeClickBuffer(clickFormat, MetronomeClick::kNormalFrequency,
                                                    MetronomeClick::kNormalAmplitude);
    m_accentedClick = MetronomeClick::makeClickBuffer(clickFormat, MetronomeClick::kAccentedFrequency,
                                                      MetronomeClick::kAccentedAmplitude);
    setErrorMessage(QString());
}

TimeRange PracticePlaybackEngine::effectiveRange() const
{
    if (!m_loopRange)
        return {0, std::max(m_duration, 0.001)};
    const double lower = std::min(std::max(m_loopRange->lower, 0.0), m_duration);
    const double upper = std::min(std::max(m_loopRange->upper, lower + 0.001), m_duration);
    return {lower, upper};
}

void PracticePlaybackEngine::play()
{
    if (!m_audioFile) {
        setErrorMessage(QStringLiteral("This transcription has no audio available."));
        return;
    }
    const TimeRange range = effectiveRange();
    if (m_currentTime < range.lower || m_currentTime >= range.upper)
        setCurrentTime(range.lower);

    const uint64_t generation = ++m_playbackGeneration;
    stopPlayers();

    if (!m_output->isRunning()) {
        try {
            m_output->start(m_graph);
        } catch (const AudioError &error) {
            setErrorMessage(error.message());
            qCCritical(practicePlaybackLog, "Playback start failed: %s", qUtf8Printable(error.message()));
            return;
        }
    }

    const double r = m_audioFile->sampleRate();
    const auto startFrame = PracticePlaybackPlanner::framePosition(m_currentTime, r);
    const auto upperFrame = PracticePlaybackPlanner::framePosition(range.upper, r);
    if (!startFrame || !upperFrame)
        return;
    const int64_t endFrame = std::min(m_audioFile->length(), *upperFrame);
    const int64_t frameCount = std::min(endFrame - *startFrame, kMaxSegmentFrames);
    if (frameCount < 1)
        return;

    m_scheduledStart = m_currentTime;
    m_scheduledEnd = double(endFrame) / r;

    const int64_t pcmStart = m_audioFile->pcmFrame(*startFrame);
    const int64_t pcmEnd = m_audioFile->pcmFrame(*startFrame + frameCount);
    QPointer<PracticePlaybackEngine> self(this);
    m_audioNode->scheduleSegment(m_audioFile->pcm(), pcmStart, pcmEnd - pcmStart, [self, generation] {
        if (self && self->m_playbackGeneration == generation)
            self->segmentFinished();
    });
    if (m_clickEnabled)
        scheduleClicks(m_scheduledStart, m_scheduledEnd);
    m_graph.play({m_audioNode, m_clickNode});
    setPlaying(true);
    startTimer();
}

void PracticePlaybackEngine::scheduleClicks(double start, double end)
{
    const double latency = m_graph.timePitch().latency();
    const auto placed = PracticePlaybackPlanner::placeClicks(m_preRollBeatTimes, m_beats, start, end, latency,
                                                             m_clickSampleRate);
    for (const PlacedPracticeClick &click : placed) {
        const AudioBufferPtr &buffer = click.isDownbeat ? m_accentedClick : m_normalClick;
        if (buffer)
            m_clickNode->scheduleBuffer(buffer, click.sampleTime);
    }
}

void PracticePlaybackEngine::stopPlayers()
{
    m_graph.stop(m_audioNode);
    m_graph.stop(m_clickNode);
}

void PracticePlaybackEngine::pause()
{
    updateCurrentTime();
    ++m_playbackGeneration;
    stopPlayers();
    setPlaying(false);
    stopTimer();
}

void PracticePlaybackEngine::stop(bool resetPosition)
{
    ++m_playbackGeneration;
    stopPlayers();
    setPlaying(false);
    stopTimer();
    if (resetPosition)
        setCurrentTime(0);
}

void PracticePlaybackEngine::seek(double seconds)
{
    if (std::isnan(seconds))
        return;
    const bool wasPlaying = m_isPlaying;
    stop(false);
    setCurrentTime(std::min(std::max(seconds, 0.0), std::max(m_duration, 0.0)));
    if (wasPlaying)
        play();
}

void PracticePlaybackEngine::setLoop(std::optional<TimeRange> range)
{
    // A range must be closed and ordered; anything else would make every bound below meaningless.
    if (range &&
        !(std::isfinite(range->lower) && std::isfinite(range->upper) && range->lower <= range->upper))
        return;
    if (m_loopRange != range) {
        m_loopRange = range;
        emit loopRangeChanged();
    }
    if (range && (m_currentTime < range->lower || m_currentTime >= range->upper)) {
        seek(range->lower);
        return;
    }
    if (m_isPlaying)
        restartPlayback();
}

void PracticePlaybackEngine::updateBeats(const std::vector<PracticeBeat> &beats,
                                         const std::vector<double> &preRollBeatTimes)
{
    m_beats = beats;
    m_preRollBeatTimes = preRollBeatTimes;
    if (m_isPlaying)
        restartPlayback();
}

void PracticePlaybackEngine::setClickEnabled(bool enabled)
{
    if (m_clickEnabled != enabled) {
        m_clickEnabled = enabled;
        emit clickEnabledChanged();
    }
    if (m_isPlaying)
        restartPlayback();
}

void PracticePlaybackEngine::setAudioVolume(float volume)
{
    if (!std::isfinite(volume))
        return;
    m_audioNode->setVolume(volume);
    if (m_audioVolume != volume) {
        m_audioVolume = volume;
        emit audioVolumeChanged();
    }
}

void PracticePlaybackEngine::setClickVolume(float volume)
{
    if (!std::isfinite(volume))
        return;
    m_clickNode->setVolume(volume);
    if (m_clickVolume != volume) {
        m_clickVolume = volume;
        emit clickVolumeChanged();
    }
}

void PracticePlaybackEngine::setPitch(float semitones)
{
    if (!std::isfinite(semitones))
        return;
    m_graph.timePitch().setPitchCents(semitones <= -12 ? -1200.0f : std::min(semitones, 12.0f) * 100.0f);
    if (m_pitch != semitones) {
        m_pitch = semitones;
        emit pitchChanged();
    }
}

void PracticePlaybackEngine::restartPlayback()
{
    const double position = m_currentTime;
    ++m_playbackGeneration;
    stopPlayers();
    setPlaying(false);
    setCurrentTime(position);
    play();
}

void PracticePlaybackEngine::updateCurrentTime()
{
    if (!m_isPlaying || !m_audioNode->hasSampleTime())
        return;
    const double latency = m_graph.timePitch().latency() + m_output->presentationLatency();
    const double position =
        m_scheduledStart + double(m_audioNode->sampleTime()) / m_graph.sampleRate() - latency;
    setCurrentTime(std::min(std::max(position, m_scheduledStart), m_scheduledEnd));
    if (m_loopRange && m_currentTime >= m_loopRange->upper - 0.002) {
        setCurrentTime(m_loopRange->lower);
        restartPlayback();
    }
}

void PracticePlaybackEngine::segmentFinished()
{
    if (!m_isPlaying)
        return;
    if (m_loopRange) {
        setCurrentTime(m_loopRange->lower);
        restartPlayback();
        return;
    }
    setCurrentTime(std::min(m_duration, m_scheduledEnd));
    setPlaying(false);
    stopTimer();
}

void PracticePlaybackEngine::startTimer()
{
    m_timer.start();
}

void PracticePlaybackEngine::stopTimer()
{
    m_timer.stop();
}

void PracticePlaybackEngine::setPlaying(bool playing)
{
    if (m_isPlaying != playing) {
        m_isPlaying = playing;
        emit isPlayingChanged();
    }
}

void PracticePlaybackEngine::setCurrentTime(double seconds)
{
    if (m_currentTime != seconds) {
        m_currentTime = seconds;
        emit currentTimeChanged();
    }
}

void PracticePlaybackEngine::setErrorMessage(const QString &message)
{
    if (m_errorMessage != message || m_errorMessage.isNull() != message.isNull()) {
        m_errorMessage = message;
        emit errorMessageChanged();
    }
}

} // namespace brisola
