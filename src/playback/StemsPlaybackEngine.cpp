/*
 * Plays stems, an optional mix and a metronome as mixer lanes on the transport's AudioGraph.
 * load() probes lengths, then decodes on this thread when the set is short or through
 * BackgroundLoad otherwise, and adopt() turns decoded files into Sources (file plus player) and
 * Tracks (lane state). Tracks and sources are matched by id: tracks drive the UI and
 * applyMixerState(), sources own what plays. The transport calls back into players(),
 * updateCurrentTime() and the error and signal setters given in the constructor. A Play asked for
 * while loading is held in m_playWhenLoaded and carried out when the decode is adopted.
 */
#include "playback/StemsPlaybackEngine.h"

#include "playback/AudioError.h"
#include "playback/MetronomeClick.h"
#include "playback/PracticePlaybackPlanner.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace brisola {

namespace {

// play() caps the length of every scheduled segment to this many frames.
constexpr int64_t kMaxSegmentFrames = 4294967295;
constexpr float kClickVolume = 0.75f;
const QString kMixID = QStringLiteral("mix");
const QString kClickID = QStringLiteral("click");

// A non-file URL is passed on as its text, so opening it fails or succeeds inside AudioFile.
QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

} // namespace

StemsPlaybackEngine::StemsPlaybackEngine(std::unique_ptr<AudioOutput> output, QObject *parent)
    : QObject(parent),
      m_transport(std::move(output),
                  {[this] { return players(); }, [this] { updateCurrentTime(); },
                   [this](const QString &text) { setErrorMessage(text); },
                   [this](const QString &text) { setErrorMessage(text); },
                   [this](const QString &text) {
                       // This callback clears the message only while it still shows the given
                       // text, so a different, later error is kept.
                       if (m_errorMessage == text)
                           setErrorMessage({});
                   },
                   [this] { emit isPlayingChanged(); }, [this] { emit currentTimeChanged(); }})
{}

StemsPlaybackEngine::~StemsPlaybackEngine() = default;

QVariantList StemsPlaybackEngine::trackValues() const
{
    QVariantList values;
    values.reserve(qsizetype(m_tracks.size()));
    for (const Track &track : m_tracks)
        values.append(QVariant::fromValue(track));
    return values;
}

// The four known stem names get fixed labels; any other name is title-cased word by word, with
// whitespace ending a word. Example: "lead GUITAR" becomes "Lead Guitar".
QString StemsPlaybackEngine::stemLabel(const QString &stemName)
{
    if (stemName == QLatin1String("vocals"))
        return QStringLiteral("Voice");
    if (stemName == QLatin1String("drums"))
        return QStringLiteral("Drums");
    if (stemName == QLatin1String("bass"))
        return QStringLiteral("Bass");
    if (stemName == QLatin1String("other"))
        return QStringLiteral("Other");
    // Every word with its first letter in upper case and the rest in lower case.
    QString label;
    label.reserve(stemName.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < stemName.size(); ++i) {
        // A surrogate pair is taken as one letter so the case change sees the whole code point; a
        // high surrogate at the very end is taken alone. The i += width - 1 below then steps over
        // the low half.
        const qsizetype width = stemName.at(i).isHighSurrogate() && i + 1 < stemName.size() ? 2 : 1;
        const QString letter = stemName.mid(i, width);
        if (letter.front().isSpace()) {
            label += letter;
            wordStart = true;
        } else {
            label += wordStart ? letter.toUpper() : letter.toLower();
            wordStart = false;
        }
        i += width - 1;
    }
    return label;
}

void StemsPlaybackEngine::load(const std::vector<ProjectStem> &stems, const std::optional<QUrl> &mixURL,
                               const std::optional<QUrl> &metroURL)
{
    // Playback, any background decode and all old players are cleared first, so nothing from the
    // previous song can be adopted or heard after this point.
    stop(true);
    m_loader.cancel();
    for (Source &source : m_sources)
        graph().removePlayer(source.player);
    m_sources.clear();
    m_tracks.clear();

    std::vector<Track> wanted;
    for (const ProjectStem &stem : stems)
        wanted.push_back({stem.name, stemLabel(stem.name), Track::Kind::stem, stem.url});
    if (mixURL)
        wanted.push_back({kMixID, QStringLiteral("Original Mix"), Track::Kind::mix, *mixURL});

    // Short files are decoded at once; anything longer on a thread of its own. Probing stops as
    // soon as the answer is known: each probe reads the file's header on this thread, and what this
    // thread reads for the load, probes and decodes together, has one bound.
    auto reads = std::make_shared<AudioOpener::ReadBound>(AudioFile::kAtOnceReadBytes);
    double total = 0;
    double longest = 0;
    // Each track's at-once allowance starts at the margin and gains its probed length; it bounds
    // what decodeAll may read for that track.
    std::vector<double> atOnceSeconds(wanted.size(), AudioFile::kStatedLengthMarginSeconds);
    // Probing stops once the total passes kDecodeAtOnceSeconds. An unknown length (zero or less)
    // counts as over the limit and forces the background path. Example: stems of 6 s and 8 s give
    // 14 s, at once; a third of 3 s makes 17 s and probing stops.
    for (std::size_t i = 0; i < wanted.size() && total <= kDecodeAtOnceSeconds; ++i) {
        try {
            const double seconds = AudioFile::probeDuration(localPath(*wanted[i].url), *reads);
            // A file whose probe throws adds nothing to the total; its error appears when
            // decodeAll opens it.
            total += seconds > 0 ? seconds : kDecodeAtOnceSeconds + 1;
            longest = std::max(longest, seconds);
            atOnceSeconds[i] += seconds;
        } catch (const AudioError &) {
            // decodeAll() reports it
        }
    }
    const bool hasStems = !stems.empty();
    const double rate = graph().sampleRate();
    if (total <= kDecodeAtOnceSeconds) {
        AudioFile::Options atOnce;
        atOnce.storage = AudioFile::Storage::compact;
        atOnce.reads = reads;
        try {
            // On success setLoading(false) runs before adopt, which also drops any held Play.
            auto decoded = decodeAll(wanted, rate, atOnce, atOnceSeconds);
            setLoading(false);
            adopt(std::move(decoded), hasStems, metroURL);
            return;
        } catch (const AudioFile::NotAtOnce &) {
            // The partial result is discarded and the background path decodes every track again;
            // the duration shown while loading becomes 0 instead of a header length known to be
            // wrong.
            longest = 0; // a file holds more than its header says (or than memory allows)
        }
    }
    // During a background load m_tracks is already empty, so the lanes vanish and the duration
    // shows the longest probed length.
    setDuration(longest);
    emit tracksChanged();
    setLoading(true);
    // Long tracks go to mapped temporary files: a 20-minute song in four stems and a mix would
    // otherwise hold gigabytes. Where they fall back to memory, they share one budget.
    AudioFile::Options options;
    options.storage = AudioFile::Storage::mapped;
    // The task decodes with the cancel flag and returns a closure that adopts the result; the
    // files sit behind a shared_ptr so the returned std::function can be copied without copying
    // them.
    m_loader.start([this, wanted = std::move(wanted), rate, options, hasStems,
                    metroURL](const std::atomic<bool> &cancelled) -> std::function<void()> {
        AudioFile::Options cancellable = options;
        cancellable.cancelled = &cancelled;
        auto decoded = std::make_shared<std::vector<Decoded>>(decodeAll(wanted, rate, cancellable, {}));
        return [this, decoded, hasStems, metroURL] {
            // The Play that waited plays on for its callers: play() takes it over, and only a start
            // that does not happen shows as a change.
            const bool start = std::exchange(m_playWhenLoaded, false);
            setLoading(false);
            adopt(std::move(*decoded), hasStems, metroURL);
            if (start) {
                play();
                if (!isPlaying())
                    emit isPlayingChanged();
            }
        };
    });
}

// Opens each track on its own; an AudioError, a bad_alloc or another standard exception becomes
// that item's error text, so one bad file does not stop the rest.
std::vector<StemsPlaybackEngine::Decoded>
StemsPlaybackEngine::decodeAll(std::vector<Track> wanted, double rate, const AudioFile::Options &options,
                               const std::vector<double> &atOnceSeconds)
{
    std::vector<Decoded> decoded;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const QString path = localPath(*wanted[i].url);
        Decoded item{std::move(wanted[i]), std::nullopt, QString()};
        AudioFile::Options track = options;
        // An empty atOnceSeconds, as the background path passes, sets no per-track allowance.
        if (i < atOnceSeconds.size())
            track.atOnceSeconds = atOnceSeconds[i];
        try {
            item.file = AudioFile::open(path, rate, track);
        } catch (const AudioError &error) {
            item.error = error.text();
        } catch (const std::bad_alloc &) {
            item.error = QStringLiteral("There is not enough memory to open \u201c%1\u201d.")
                             .arg(QFileInfo(path).fileName());
        } catch (const std::exception &) {
            item.error = QStringLiteral("The audio file \u201c%1\u201d could not be read.")
                             .arg(QFileInfo(path).fileName());
        }
        decoded.push_back(std::move(item));
    }
    return decoded;
}

void StemsPlaybackEngine::adopt(std::vector<Decoded> decoded, bool hasStems,
                                const std::optional<QUrl> &metroURL)
{
    double duration = 0;
    for (Decoded &item : decoded) {
        if (!item.file) {
            // Each failed file sets the error message in turn, so the last failure is what shows.
            setErrorMessage(item.error);
            continue;
        }
        try {
            // addPlayer may throw AudioError when no player slot is free; that file is then left
            // out and its error shown.
            PlayerNode *player = graph().addPlayer(PlayerNode::Route::TimePitch);
            // A repeated name replaces the earlier file, so its player slot is not lost.
            auto same = std::find_if(m_sources.begin(), m_sources.end(),
                                     [&](const Source &s) { return s.id == item.track.id; });
            if (same != m_sources.end()) {
                graph().removePlayer(same->player);
                m_sources.erase(same);
            }
            // The duration is the longest adopted file.
            duration = std::max(duration, item.file->duration());
            m_sources.push_back({item.track.id, player, std::move(*item.file)});
            m_tracks.push_back(std::move(item.track));
        } catch (const AudioError &error) {
            setErrorMessage(error.text());
        }
    }
    setDuration(duration);

    m_beats = {};
    // Beats are reset on every load; the metronome is set up only when the tempo file reads and
    // holds at least one beat, and an unreadable tempo file sets no error.
    if (metroURL) {
        if (auto beats = StemsBeatReader::readBeats(localPath(*metroURL)); beats && !beats->beats.empty()) {
            m_beats = std::move(*beats);
            setUpMetronome();
        }
    }

    // With stems present the mix starts muted, so the stems alone are heard; a mix without stems
    // plays.
    if (hasStems) {
        auto mix = std::find_if(m_tracks.begin(), m_tracks.end(),
                                [](const Track &t) { return t.kind == Track::Kind::mix; });
        if (mix != m_tracks.end())
            mix->isMuted = true;
    }
    emit tracksChanged();
    applyMixerState();
}

void StemsPlaybackEngine::setLoading(bool loading)
{
    // Leaving the loading state always drops a held Play; a caller that must keep it reads it
    // first, as load's completion does.
    if (!loading)
        setPlayWhenLoaded(false);
    if (m_isLoading != loading) {
        m_isLoading = loading;
        emit isLoadingChanged();
    }
}

void StemsPlaybackEngine::setPlayWhenLoaded(bool play)
{
    if (m_playWhenLoaded != play) {
        m_playWhenLoaded = play;
        // isPlaying() includes the held Play, so changing it changes isPlaying.
        emit isPlayingChanged();
    }
}

void StemsPlaybackEngine::setUpMetronome()
{
    // The click player is made once and kept across loads, while the click buffers are remade on
    // each call.
    if (!m_clickNode) {
        try {
            m_clickNode = graph().addPlayer(PlayerNode::Route::TimePitch);
        } catch (const AudioError &error) {
            // Every player slot holds a file: the song plays without its metronome.
            setErrorMessage(error.text());
            // Empty beats make play() and scheduleClicks() leave the metronome out.
            m_beats = {};
            return;
        }
    }
    m_clicks = m_transport.makeClicks();
    Track click{kClickID, QStringLiteral("Metronome"), Track::Kind::click, std::nullopt};
    click.volume = kClickVolume;
    // The click lane starts muted, so clickEnabled() is false after a load.
    click.isMuted = true;
    m_tracks.push_back(click);
}

PlayerNode *StemsPlaybackEngine::player(const QString &id) const
{
    for (const Source &source : m_sources)
        if (source.id == id)
            return source.player;
    return nullptr;
}

StemsPlaybackEngine::Track *StemsPlaybackEngine::findTrack(const QString &id)
{
    for (Track &track : m_tracks)
        if (track.id == id)
            return &track;
    return nullptr;
}

void StemsPlaybackEngine::applyMixerState()
{
    const bool anySolo =
        std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track &t) { return t.isSolo; });
    for (const Track &track : m_tracks) {
        // Example: drums soloed at 0.8, bass unmuted at 1.0: drums get 0.8 and bass 0, since any
        // solo silences every lane not soloed.
        const float gain = track.isMuted || (anySolo && !track.isSolo) ? 0.0f : track.volume;
        PlayerNode *node = track.kind == Track::Kind::click ? m_clickNode : player(track.id);
        // A lane with no player, such as the click lane when no click player exists, is skipped.
        if (!node)
            continue;
        node->setVolume(gain);
        node->setPan(track.pan);
    }
}

void StemsPlaybackEngine::toggleMute(const QString &id)
{
    Track *track = findTrack(id);
    if (!track)
        return;
    track->isMuted = !track->isMuted;
    emit tracksChanged();
    applyMixerState();
}

void StemsPlaybackEngine::toggleSolo(const QString &id)
{
    Track *track = findTrack(id);
    if (!track)
        return;
    track->isSolo = !track->isSolo;
    emit tracksChanged();
    applyMixerState();
}

void StemsPlaybackEngine::setVolume(float volume, const QString &id)
{
    Track *track = findTrack(id);
    if (!track || !std::isfinite(volume))
        return;
    track->volume = std::clamp(volume, 0.0f, 1.0f);
    emit tracksChanged();
    applyMixerState();
}

void StemsPlaybackEngine::setPan(float pan, const QString &id)
{
    Track *track = findTrack(id);
    if (!track || !std::isfinite(pan))
        return;
    track->pan = std::clamp(pan, -1.0f, 1.0f);
    emit tracksChanged();
    applyMixerState();
}

void StemsPlaybackEngine::resetMix()
{
    const bool hasStem = std::any_of(m_tracks.begin(), m_tracks.end(),
                                     [](const Track &t) { return t.kind == Track::Kind::stem; });
    for (Track &track : m_tracks) {
        const bool click = track.kind == Track::Kind::click;
        track.volume = click ? kClickVolume : 1.0f;
        track.pan = 0;
        track.isSolo = false;
        // The click stays muted at its own volume; the mix is muted only while some stem is
        // loaded, matching what adopt() sets up.
        track.isMuted = click || (track.kind == Track::Kind::mix && hasStem);
    }
    emit tracksChanged();
    applyMixerState();
}

bool StemsPlaybackEngine::clickEnabled() const
{
    for (const Track &track : m_tracks)
        if (track.kind == Track::Kind::click)
            return !track.isMuted;
    return false;
}

void StemsPlaybackEngine::setClickEnabled(bool enabled)
{
    for (const Track &track : m_tracks) {
        if (track.kind == Track::Kind::click) {
            // Muted equal to `enabled` means the lane differs from the wanted state; toggleMute
            // then emits the change and applies the mix.
            if (track.isMuted == enabled)
                toggleMute(track.id);
            return;
        }
    }
}

void StemsPlaybackEngine::setTempoRate(double rate)
{
    if (!std::isfinite(rate))
        return;
    // Non-finite rates are ignored and the rest clamped, e.g. 3.0 becomes 2.0; the node is set
    // even when the rate is unchanged.
    const double clamped = std::clamp(rate, 0.5, 2.0);
    graph().timePitch().setRate(clamped);
    if (clamped != m_tempoRate) {
        m_tempoRate = clamped;
        emit tempoRateChanged();
    }
}

void StemsPlaybackEngine::setPitchSemitones(int semitones)
{
    const int clamped = std::clamp(semitones, -12, 12);
    // Semitones are clamped to one octave each way and passed in cents: -3 becomes -300.
    graph().timePitch().setPitchCents(float(clamped) * 100.0f);
    if (clamped != m_pitchSemitones) {
        m_pitchSemitones = clamped;
        emit pitchSemitonesChanged();
    }
}

void StemsPlaybackEngine::play()
{
    if (m_isLoading) { // starts once the decoding is done
        setPlayWhenLoaded(true);
        return;
    }
    if (m_sources.empty())
        return;
    // At or past the end a Play starts again from the beginning.
    if (currentTime() >= m_duration)
        setCurrentTime(0);

    // What plays stops on the frame the new start begins, once its pitch shifter is set up.
    const AudioGraph::Batch batch(graph());
    const std::optional<uint64_t> generation = m_transport.beginStart();
    // With no generation from the transport, nothing is scheduled.
    if (!generation)
        return;

    // updateCurrentTime() counts the position from this start.
    m_scheduledStart = currentTime();
    const Source *longest = nullptr;
    // Only the longest file carries the completion, so the end of the song is reported once, when
    // the last audio ends, with the generation of this start.
    for (const Source &source : m_sources)
        if (!longest || source.file.duration() > longest->file.duration())
            longest = &source;

    bool scheduled = false;
    for (const Source &source : m_sources) {
        const AudioFile &file = source.file;
        const auto startFrame = PracticePlaybackPlanner::framePosition(currentTime(), file.sampleRate());
        // A position that gives no frame leaves that source unscheduled.
        if (!startFrame)
            continue;
        const int64_t frames = std::min(file.length() - *startFrame, kMaxSegmentFrames);
        if (frames <= 0)
            continue; // already passed: its player starts anyway and stays silent
        const int64_t pcmStart = file.pcmFrame(*startFrame);
        // Start and end are converted to PCM frames separately, and the segment length is their
        // difference.
        const int64_t pcmEnd = file.pcmFrame(*startFrame + frames);
        // The pages around the start are asked for before the segment is scheduled.
        file.pcm()->keepNear(pcmStart, kReadAheadSeconds);
        std::function<void()> completion;
        if (&source == longest)
            completion = m_transport.completion(this, *generation, [this] { finished(); });
        source.player->scheduleSegment(file.pcm(), pcmStart, pcmEnd - pcmStart, std::move(completion));
        scheduled = true;
    }
    if (!scheduled)
        return;

    scheduleClicks(currentTime());
    std::vector<PlayerNode *> starting;
    for (const Source &source : m_sources)
        starting.push_back(source.player);
    if (!m_beats.beats.empty() && m_clickNode)
        starting.push_back(m_clickNode);
    // The start is heard kStartDelay after the call, on one frame for every track; what the output
    // already holds ahead of the listener counts towards it, so a restart while playing (a seek)
    // goes on from the frame the old start stops on instead of leaving a gap.
    const double wait = std::max(kStartDelay - output().presentationLatency(), 0.0);
    graph().play(starting, graph().currentFrame() + std::llround(wait * graph().sampleRate()));
    m_transport.started();
}

void StemsPlaybackEngine::scheduleClicks(double from)
{
    // Needs beats and a click player, both set up by setUpMetronome().
    if (m_beats.beats.empty() || !m_clickNode)
        return;
    const auto &beats = m_beats.beats;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const double b = beats[i];
        // Beats more than 0.1 ms before `from` are skipped, and the negated comparison also skips
        // NaN beats; a beat inside that slack is placed at offset zero.
        if (!(b >= from - 0.0001))
            continue;
        const AudioBufferPtr &buffer =
            m_beats.downbeatIndexes.contains(int(i)) ? m_clicks.accented : m_clicks.normal;
        if (!buffer)
            continue;
        // A beat too far out to be a frame number cannot be placed; it is left out.
        const auto sampleTime =
            PracticePlaybackPlanner::framePosition(std::max(b - from, 0.0), m_clicks.sampleRate);
        if (sampleTime)
            m_clickNode->scheduleBuffer(buffer, *sampleTime);
    }
}

std::vector<PlayerNode *> StemsPlaybackEngine::players() const
{
    // Every source player and then the click player, the set the transport acts on.
    std::vector<PlayerNode *> nodes;
    for (const Source &source : m_sources)
        nodes.push_back(source.player);
    if (m_clickNode)
        nodes.push_back(m_clickNode);
    return nodes;
}

void StemsPlaybackEngine::pause()
{
    // A Pause also cancels a Play waiting for the decode.
    setPlayWhenLoaded(false);
    m_transport.pause();
}

void StemsPlaybackEngine::stop(bool resetPosition)
{
    setPlayWhenLoaded(false);
    m_transport.stop(resetPosition);
}

void StemsPlaybackEngine::seek(double seconds)
{
    // The transport is given play() to restart at the new position.
    m_transport.seek(seconds, m_duration, [this] { play(); });
}

void StemsPlaybackEngine::finished()
{
    // A completion that arrives after a pause or stop is ignored.
    if (!isPlaying())
        return;
    m_transport.finish(m_duration);
}

PlayerNode *StemsPlaybackEngine::referencePlayer() const
{
    // The first playing source in load order; with none playing, the first source.
    for (const Source &source : m_sources)
        if (source.player->isPlaying())
            return source.player;
    return m_sources.empty() ? nullptr : m_sources.front().player;
}

void StemsPlaybackEngine::updateCurrentTime()
{
    PlayerNode *reference = referencePlayer();
    // Without a playing state, a player or a sample time yet, the shown position stays as it is.
    if (!isPlaying() || !reference || !reference->hasSampleTime())
        return;
    // The players count song frames as the time-pitch node outputs them; what the output still
    // holds is output time, so it is scaled by the rate to land on the song's timeline.
    const double position = m_scheduledStart + double(reference->heardSampleTime()) / graph().sampleRate() -
                            output().presentationLatency() * m_tempoRate;
    setCurrentTime(std::min(std::max(position, m_scheduledStart), m_duration));
    // Each source's pages then follow the new position, counted in that file's own PCM rate.
    for (const Source &source : m_sources)
        source.file.pcm()->keepNear(int64_t(currentTime() * source.file.pcm()->sampleRate),
                                    kReadAheadSeconds);
}

void StemsPlaybackEngine::setDuration(double seconds)
{
    if (m_duration != seconds) {
        m_duration = seconds;
        emit durationChanged();
    }
}

void StemsPlaybackEngine::setErrorMessage(const QString &message)
{
    // A null message means no error, so a change between null and empty is reported as well.
    if (m_errorMessage != message || m_errorMessage.isNull() != message.isNull()) {
        m_errorMessage = message;
        emit errorMessageChanged();
    }
}

} // namespace brisola
