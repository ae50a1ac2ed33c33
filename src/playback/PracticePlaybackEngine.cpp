/*
 * Plays one audio file on two graph players: audio through the time-pitch node, clicks on the main
 * route. load() probes the file, then either decodes it at once or hands the decode to m_loader; a
 * Play made meanwhile waits in m_playWhenLoaded until loaded() or loadFailed(). play() turns the
 * position and effective range into frames, schedules a segment (or a first pass plus a looping
 * region) and click buffers, and starts both players in one batch. Setters that change what is
 * heard go through restartPlayback().
 */
#include "playback/PracticePlaybackEngine.h"
#include "core/LogCategories.h"

#include "playback/AudioError.h"
#include "playback/MetronomeClick.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brisola {

namespace {
constexpr int64_t kMaxSegmentFrames = 4294967295;
// The seam of a loop pass: long enough to hide the jump, short enough not to smear the downbeat.
constexpr double kLoopSeamSeconds = 0.008;
} // namespace

PracticePlaybackEngine::PracticePlaybackEngine(std::unique_ptr<AudioOutput> output, QObject *parent)
    : PracticePlayer(parent),
      m_transport(std::move(output),
                  {[this] {
                       // This is read only when the transport calls it, after the constructor body
                       // has set both nodes.
                       return std::vector<PlayerNode *>{m_audioNode, m_clickNode};
                   },
                   [this] { updateCurrentTime(); },
                   [this](const QString &text) {
                       setErrorMessage(text);
                       qCCritical(practicePlaybackLog, "Playback start failed: %s", qUtf8Printable(text));
                   },
                   [this](const QString &text) { setErrorMessage(text); },
                   [this](const QString &text) {
                       // Clears the message only if it is still the one being withdrawn, so a
                       // different, newer error stays shown.
                       if (m_errorMessage == text)
                           setErrorMessage({});
                   },
                   [this] { emit isPlayingChanged(); }, [this] { emit currentTimeChanged(); }})
{
    // Only the audio passes through the time-pitch node, so pitch changes never shift the click.
    m_audioNode = graph().addPlayer(PlayerNode::Route::TimePitch);
    m_clickNode = graph().addPlayer(PlayerNode::Route::Main);
    m_audioNode->setVolume(m_audioVolume);
    m_clickNode->setVolume(m_clickVolume);
}

PracticePlaybackEngine::~PracticePlaybackEngine() = default;

QVariant PracticePlaybackEngine::loopRangeValue() const
{
    return m_loopRange ? QVariant::fromValue(*m_loopRange) : QVariant();
}

void PracticePlaybackEngine::load(const QString &path, const std::vector<PracticeBeat> &beats,
                                  const std::vector<double> &preRollBeatTimes)
{
    // Playback stops and the position returns to the start before the new file is probed.
    stop(true);
    // What this thread reads of the file, the probe and a decode at once together.
    auto reads = std::make_shared<AudioOpener::ReadBound>(AudioFile::kAtOnceReadBytes);
    // Throws for what is not audio; then nothing else changes.
    const double estimate = AudioFile::probeDuration(path, *reads);
    AudioFile::Options options; // the song's budget, and the limits in force now
    std::optional<AudioFile> file;
    double expected = estimate;
    // Only a short, known length is decoded here. An estimate of 12 s is tried with a bound of 12
    // s plus the stated-length margin. An estimate of 40 s, 0 or less goes to the background.
    if (estimate > 0 && estimate <= kDecodeAtOnceSeconds) {
        AudioFile::Options atOnce = options;
        atOnce.atOnceSeconds = estimate + AudioFile::kStatedLengthMarginSeconds;
        atOnce.reads = reads;
        try {
            file = AudioFile::open(path, graph().sampleRate(), atOnce);
        } catch (const AudioFile::NotAtOnce &) {
            expected = 0; // it holds more than its header says (or than memory allows): known once decoded
        }
    }
    // Cancels any background decode that an earlier load() started, before either outcome replaces
    // the audio.
    m_loader.cancel();
    if (file) {
        // setLoading(false) also drops a Play that was waiting for an earlier file.
        setLoading(false);
        adopt(std::move(*file));
    } else {
        m_audioFile.reset();
        // Until the decode finishes, duration is the header's estimate, or 0 when unknown, and
        // play() defers because m_isLoading is true.
        setDuration(expected);
        setLoading(true);
        const double rate = graph().sampleRate();
        options.storage = AudioFile::Storage::mapped;
        m_loader.start(
            [this, path, rate, options](const std::atomic<bool> &cancelled) -> std::function<void()> {
                try {
                    AudioFile::Options cancellable = options;
                    cancellable.cancelled = &cancelled;
                    // The decoded file is held through a shared_ptr so the returned lambda stays
                    // copyable, as std::function requires.
                    auto file = std::make_shared<AudioFile>(AudioFile::open(path, rate, cancellable));
                    return [this, file] { loaded(std::move(*file)); };
                } catch (const AudioError &error) {
                    return [this, text = error.text()] { loadFailed(text); };
                } catch (const std::bad_alloc &) {
                    const QString text = QStringLiteral("There is not enough memory to open \u201c%1\u201d.")
                                             .arg(QFileInfo(path).fileName());
                    return [this, text] { loadFailed(text); };
                } catch (const std::exception &) {
                    const QString text = QStringLiteral("The audio file \u201c%1\u201d could not be read.")
                                             .arg(QFileInfo(path).fileName());
                    return [this, text] { loadFailed(text); };
                }
            });
    }
    // Beats, count-in and click sounds are replaced in both branches, so a deferred play() uses
    // these beats.
    m_beats = beats;
    m_preRollBeatTimes = preRollBeatTimes;
    m_clicks = m_transport.makeClicks();
    // A null QString means no error; this clears any message left by the previous file.
    setErrorMessage(QString());
}

void PracticePlaybackEngine::adopt(AudioFile file)
{
    m_audioFile = std::move(file);
    setDuration(m_audioFile->duration());
}

void PracticePlaybackEngine::loaded(AudioFile file)
{
    adopt(std::move(file));
    // The Play that waited plays on for its callers: play() takes it over, and only a start that
    // does not happen shows as a change.
    const bool start = std::exchange(m_playWhenLoaded, false);
    setLoading(false);
    if (start) {
        play();
        // isPlaying() was true through the flag; if play() did not start, that change has not been
        // signalled yet.
        if (!isPlaying())
            emit isPlayingChanged();
    }
}

void PracticePlaybackEngine::setPlayWhenLoaded(bool play)
{
    // isPlaying() includes this flag, so changing it changes isPlaying.
    if (m_playWhenLoaded != play) {
        m_playWhenLoaded = play;
        emit isPlayingChanged();
    }
}

void PracticePlaybackEngine::loadFailed(const QString &text)
{
    setPlayWhenLoaded(false);
    setLoading(false);
    setErrorMessage(text);
}

void PracticePlaybackEngine::setLoading(bool loading)
{
    // Leaving the loading state, by success or failure, always cancels a deferred Play; loaded()
    // takes it over first.
    if (!loading)
        setPlayWhenLoaded(false);
    if (m_isLoading != loading) {
        m_isLoading = loading;
        emit isLoadingChanged();
    }
}

void PracticePlaybackEngine::setDuration(double seconds)
{
    if (seconds != m_duration) {
        m_duration = seconds;
        emit durationChanged();
    }
}

TimeRange PracticePlaybackEngine::effectiveRange() const
{
    // Without a loop the range is the whole file, at least 1 ms long, so a duration of 0 still
    // gives a non-empty range.
    if (!m_loopRange)
        return {0, std::max(m_duration, 0.001)};
    // Bounds are clamped into the file. With duration 10, loop 3..3 becomes 3..3.001, and loop
    // 12..15 becomes 10..10.
    const double lower = std::min(std::max(m_loopRange->lower, 0.0), m_duration);
    const double upper = std::min(std::max(m_loopRange->upper, lower + 0.001), m_duration);
    return {lower, upper};
}

void PracticePlaybackEngine::play()
{
    if (m_isLoading) { // starts once the decoding is done
        setPlayWhenLoaded(true);
        return;
    }
    if (!m_audioFile) {
        setErrorMessage(QStringLiteral("This transcription has no audio available."));
        return;
    }
    const TimeRange range = effectiveRange();
    // A position outside the range, including exactly at its end, restarts from the lower bound.
    if (currentTime() < range.lower || currentTime() >= range.upper)
        setCurrentTime(range.lower);

    // What plays stops on the frame the new start begins, once its pitch shifter is set up.
    const AudioGraph::Batch batch(graph());
    const std::optional<uint64_t> generation = m_transport.beginStart();
    if (!generation)
        return;

    const double r = m_audioFile->sampleRate();
    const auto startFrame = PracticePlaybackPlanner::framePosition(currentTime(), r);
    const auto upperFrame = PracticePlaybackPlanner::framePosition(range.upper, r);
    if (!startFrame || !upperFrame)
        return;
    const int64_t endFrame = std::min(m_audioFile->length(), *upperFrame);
    // The segment ends at the range's end or the file's end, whichever comes first, and is capped
    // at kMaxSegmentFrames.
    const int64_t frameCount = std::min(endFrame - *startFrame, kMaxSegmentFrames);
    if (frameCount < 1)
        return;

    m_scheduledStart = currentTime();
    m_scheduledEnd = double(endFrame) / r;

    // Scheduling uses the PCM store's own frame indices, which pcmFrame converts from file frames.
    const int64_t pcmStart = m_audioFile->pcmFrame(*startFrame);
    const int64_t pcmEnd = m_audioFile->pcmFrame(*startFrame + frameCount);
    m_audioFile->pcm()->keepNear(pcmStart, kReadAheadSeconds);
    const auto lowerFrame = PracticePlaybackPlanner::framePosition(range.lower, r);
    // When the lower bound has no frame, pcmLower equals pcmEnd, so the loop test below fails and
    // *lowerFrame is never read.
    const int64_t pcmLower = lowerFrame ? m_audioFile->pcmFrame(*lowerFrame) : pcmEnd;
    m_loopPass.reset();
    if (m_loopRange && pcmEnd - pcmLower >= 1) {
        // Every pass after the first is scheduled at once: the player returns to the loop's start
        // where the end of the region is heard, with the same audio and clicks a restart there
        // would schedule, and no gap.
        m_loopPass = LoopPass{pcmEnd - pcmStart, pcmEnd - pcmLower, double(*lowerFrame) / r};
        // The seam is 8 ms of output frames but at most half a pass: 384 frames at 48000 Hz, or
        // 250 for a 500-frame region.
        const auto seam = int(
            std::min<int64_t>(std::lround(kLoopSeamSeconds * graph().sampleRate()), m_loopPass->period / 2));
        // Segment 0 plays from the position to the region's end, and segment 1 plays the whole
        // region. Looping from 1 makes the end of segment 0 the first return.
        m_audioNode->scheduleSegment(m_audioFile->pcm(), pcmStart, pcmEnd - pcmStart);
        m_audioNode->scheduleSegment(m_audioFile->pcm(), pcmLower, pcmEnd - pcmLower);
        m_audioNode->scheduleLoop(1, seam, m_loopPass->firstPass, m_loopPass->period);
        // The click player has no segments; its loop only makes its loop buffers repeat every
        // pass, with no seam.
        m_clickNode->scheduleLoop(0, 0, m_loopPass->firstPass, m_loopPass->period);
    } else {
        // Without a loop, the single segment completes through the transport, which ties the
        // completion to this start's generation.
        m_audioNode->scheduleSegment(
            m_audioFile->pcm(), pcmStart, pcmEnd - pcmStart,
            m_transport.completion(this, *generation, [this] { segmentFinished(); }));
    }
    if (m_clickEnabled) {
        // First-pass clicks are one-shot buffers; those of later passes are timed within a pass
        // and repeat.
        scheduleClicks(m_scheduledStart, m_scheduledEnd, false);
        if (m_loopPass)
            scheduleClicks(m_loopPass->start, m_scheduledEnd, true);
    }
    graph().play({m_audioNode, m_clickNode});
    m_transport.started();
}

void PracticePlaybackEngine::scheduleClicks(double start, double end, bool everyPass)
{
    // The planner gets the time-pitch node's latency and the click sample rate; the click player
    // itself does not pass through that node.
    const double latency = graph().timePitch().latency();
    const auto placed = PracticePlaybackPlanner::placeClicks(m_preRollBeatTimes, m_beats, start, end, latency,
                                                             m_clicks.sampleRate);
    for (const PlacedPracticeClick &click : placed) {
        const AudioBufferPtr &buffer = click.isDownbeat ? m_clicks.accented : m_clicks.normal;
        if (buffer && everyPass)
            m_clickNode->scheduleLoopBuffer(buffer, click.sampleTime);
        else if (buffer)
            m_clickNode->scheduleBuffer(buffer, click.sampleTime);
    }
}

void PracticePlaybackEngine::pause()
{
    setPlayWhenLoaded(false);
    m_transport.pause();
}

void PracticePlaybackEngine::stop(bool resetPosition)
{
    setPlayWhenLoaded(false);
    m_transport.stop(resetPosition);
}

void PracticePlaybackEngine::seek(double seconds)
{
    m_transport.seek(seconds, m_duration, [this] { play(); });
}

void PracticePlaybackEngine::setLoop(std::optional<TimeRange> range)
{
    // A range must be closed and ordered; anything else would make every bound below meaningless.
    if (range &&
        !(std::isfinite(range->lower) && std::isfinite(range->upper) && range->lower <= range->upper))
        return;
    const bool changed = m_loopRange != range;
    if (changed) {
        m_loopRange = range;
        emit loopRangeChanged();
    }
    // Moving the position into a new range goes through seek() and skips the restart below.
    if (range && (currentTime() < range->lower || currentTime() >= range->upper)) {
        seek(range->lower);
        return;
    }
    // The editor sets its loop again after every edit; a restart for the same loop would only
    // break the sound.
    if (changed && isPlaying())
        restartPlayback();
}

void PracticePlaybackEngine::updateBeats(const std::vector<PracticeBeat> &beats,
                                         const std::vector<double> &preRollBeatTimes)
{
    // Edits that leave the beats as they were (a chord, a transposition) must not restart the sound.
    if (beats == m_beats && preRollBeatTimes == m_preRollBeatTimes)
        return;
    m_beats = beats;
    m_preRollBeatTimes = preRollBeatTimes;
    if (isPlaying())
        restartPlayback();
}

void PracticePlaybackEngine::setClickEnabled(bool enabled)
{
    if (m_clickEnabled != enabled) {
        m_clickEnabled = enabled;
        emit clickEnabledChanged();
    }
    // Any call while playing restarts, even when the setting did not change.
    if (isPlaying())
        restartPlayback();
}

void PracticePlaybackEngine::setAudioVolume(float volume)
{
    if (!std::isfinite(volume))
        return;
    // The node clamps the value to 0…1 itself; only non-finite input is refused here.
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
    // Semitones become cents clamped to an octave each way: 3.5 gives 350, 20 gives 1200, and
    // anything at or below −12 gives −1200.
    graph().timePitch().setPitchCents(semitones <= -12 ? -1200.0f : std::min(semitones, 12.0f) * 100.0f);
    if (m_pitch != semitones) {
        m_pitch = semitones;
        emit pitchChanged();
    }
}

void PracticePlaybackEngine::restartPlayback()
{
    // The batch makes the halt and the new start take effect together.
    const AudioGraph::Batch batch(graph());
    // The position is read before halt() and written back after it, so play() resumes where the
    // sound was.
    const double position = currentTime();
    m_transport.halt();
    setCurrentTime(position);
    play();
}

void PracticePlaybackEngine::updateCurrentTime()
{
    if (!isPlaying() || !m_audioNode->hasSampleTime())
        return;
    setCurrentTime(heardPosition());
    // The read-ahead window follows the position as it plays.
    if (m_audioFile)
        m_audioFile->pcm()->keepNear(int64_t(currentTime() * m_audioFile->pcm()->sampleRate),
                                     kReadAheadSeconds);
}

// The audio time of the frame leaving the speaker now: what the player has had output through
// the time-pitch node, less what the output still holds, mapped through the loop's passes.
double PracticePlaybackEngine::heardPosition()
{
    const double rate = graph().sampleRate();
    // heardSampleTime() counts graph output frames. The output's presentation latency is
    // subtracted, and the result is kept at 0 or above.
    const double heard =
        std::max(double(m_audioNode->heardSampleTime()) - output().presentationLatency() * rate, 0.0);
    // Past the first pass, the position folds into the region. At 48000 Hz with firstPass 96000,
    // period 144000 and loop start 2 s, heard 300000 gives (204000 mod 144000) / 48000 = 1.25 s,
    // so 3.25 s.
    if (m_loopPass && heard >= double(m_loopPass->firstPass)) {
        const double inPass = std::fmod(heard - double(m_loopPass->firstPass), double(m_loopPass->period));
        return std::min(m_loopPass->start + inPass / rate, m_scheduledEnd);
    }
    return std::min(m_scheduledStart + heard / rate, m_scheduledEnd);
}

void PracticePlaybackEngine::segmentFinished()
{
    if (!isPlaying())
        return;
    // A loop played as a single segment, because its region had no frames when scheduled, restarts
    // from its lower bound when the segment ends.
    if (m_loopRange) {
        setCurrentTime(m_loopRange->lower);
        restartPlayback();
        return;
    }
    // The end position passed on is never past the file's duration.
    m_transport.finish(std::min(m_duration, m_scheduledEnd));
}

void PracticePlaybackEngine::setErrorMessage(const QString &message)
{
    // Qt compares null and empty QStrings as equal, so null-ness is checked too. Switching between
    // no error and an empty message still signals.
    if (m_errorMessage != message || m_errorMessage.isNull() != message.isNull()) {
        m_errorMessage = message;
        emit errorMessageChanged();
    }
}

} // namespace brisola
