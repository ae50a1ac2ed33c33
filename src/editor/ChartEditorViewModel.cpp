/*
 * Editing model behind the chart editor. It keeps the chart document in an undo history and
 * derives the A4 layout, the resolved beat times and the values QML binds to. It also drives a
 * practice player, autosave, a PDF printer and section analysis. Every edit goes through mutate:
 * if the history accepts the change, documentReplaced and afterDocumentChange recompute beats,
 * layout, player beats and loop, schedule an autosave and republish. publishDerived builds a fresh
 * Published snapshot and emits only the signals whose values differ from the last one. After close
 * or closeWithoutSaving, edits, undo and analysis requests are ignored.
 */
#include "editor/ChartEditorViewModel.h"

#include "chart/ChartDocumentStore.h"
#include "chart/ChordTransposer.h"
#include "core/Error.h"
#include "core/ErrorText.h"
#include "core/UuidText.h"
#include "editor/ChartEditorRules.h"
#include "editor/ReadyTask.h"
#include "library/EngineJobs.h"
#include "render/output/web/ChartWebViewController.h" // the layout's QVariant form

#include <QCoreApplication>
#include <QMetaMethod>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace brisola {

namespace {

// Shared by rebuildLayout and printInputs, so the screen layout and the printed PDF use the same
// page size.
const QSizeF a4PageSize{ChartA4Layout::a4Width, ChartA4Layout::a4Height};

QString idText(const std::optional<QUuid> &id)
{
    // An absent id gives empty text.
    return id ? uuidText(*id) : QString();
}

QString errorText(const std::exception_ptr &error)
{
    // Supplies a fixed fallback message for the shared error formatter.
    return brisola::errorText(error, QStringLiteral("An unknown error occurred."));
}

// Keeps only each resolved beat's time and downbeat flag, in the same order, for the player.
std::vector<PracticeBeat> practiceBeats(const std::vector<ResolvedChartBeat> &beats)
{
    std::vector<PracticeBeat> result;
    result.reserve(beats.size());
    for (const ResolvedChartBeat &beat : beats)
        result.push_back({beat.time, beat.isDownbeat});
    return result;
}

// The pointer points into document.measures and is only valid until that vector changes, which is
// why callers use it inside a single mutate change.
ChartMeasure *findMeasure(ChartDocument &document, const std::optional<QUuid> &id)
{
    if (!id)
        return nullptr;
    auto it = std::find_if(document.measures.begin(), document.measures.end(),
                           [&](const ChartMeasure &m) { return m.id == *id; });
    return it == document.measures.end() ? nullptr : &*it;
}

// 64-bit FNV-1a over the values that shape the chart page, in a fixed order.
class SignatureHasher {
public:
    // Each byte is XORed in and then multiplied, so the order of calls changes the result.
    void bytes(const void *data, std::size_t size)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_hash ^= p[i];
            m_hash *= 0x100000001b3ULL;
        }
    }
    // Integers are always fed as eight little-endian bytes, whatever the host's byte order.
    void integer(std::int64_t value)
    {
        unsigned char le[8];
        for (int i = 0; i < 8; ++i)
            le[i] = static_cast<unsigned char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
        bytes(le, sizeof le);
    }
    // A flag is hashed as the integer 1 or 0.
    void flag(bool value) { integer(value ? 1 : 0); }
    void text(const QString &value)
    {
        // The length goes in first, so neighbouring texts cannot run together: "ab" then "c"
        // hashes differently from "a" then "bc".
        integer(value.size());
        // Hashes the UTF-16 code units as they lie in memory.
        bytes(value.constData(), static_cast<std::size_t>(value.size()) * sizeof(QChar));
    }
    void uuid(const QUuid &value)
    {
        // The RFC 4122 form gives the id's bytes in a fixed order.
        const QByteArray raw = value.toRfc4122();
        bytes(raw.constData(), static_cast<std::size_t>(raw.size()));
    }
    // Reinterprets the unsigned state as signed for the qint64 property, so large hashes come out
    // negative.
    qint64 value() const { return static_cast<qint64>(m_hash); }

private:
    // Starting state of the FNV-1a hash.
    std::uint64_t m_hash = 0xcbf29ce484222325ULL;
};

} // namespace

// Touches no member state, so the session can run it on a worker thread. Any exception from
// loading is kept in the result instead of escaping the thread.
ChartEditorViewModel::Loaded ChartEditorViewModel::read(const BrizProject &project)
{
    Loaded loaded;
    try {
        loaded.document = ChartDocumentStore::loadOrCreate(project);
    } catch (...) {
        loaded.error = std::current_exception();
    }
    return loaded;
}

// Reads the chart synchronously on the calling thread, then delegates to the constructor that
// takes a Loaded.
ChartEditorViewModel::ChartEditorViewModel(BrizProject project, std::unique_ptr<PracticePlayer> player,
                                           EngineJobs *jobs, QObject *parent)
    : ChartEditorViewModel(project, std::move(player), jobs, read(project), parent)
{}

ChartEditorViewModel::ChartEditorViewModel(BrizProject project, std::unique_ptr<PracticePlayer> player,
                                           EngineJobs *jobs, Loaded loaded, QObject *parent)
    : QObject(parent), m_project(std::move(project)), m_player(std::move(player)), m_jobs(jobs),
      m_history(m_project), m_layout(ChartA4Layout::empty()), m_printer([this] { return printInputs(); }),
      m_analysis([this](const QList<EngineSection> &found) { return applySections(found); })
{
    connect(&m_printer, &ChartPDFPrinter::failed, this, &ChartEditorViewModel::setErrorMessage);
    connect(&m_analysis, &ChartSectionAnalysis::statusChanged, this,
            &ChartEditorViewModel::sectionsAnalysisChanged);
    connect(&m_analysis, &ChartSectionAnalysis::errorChanged, this,
            &ChartEditorViewModel::sectionsErrorChanged);
    connect(&m_autosave, &ChartAutosave::stateChanged, this, &ChartEditorViewModel::saveStateChanged);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_autosave.flush("on quit"); });

    // Every notification of the player is sent on as the model's own.
    if (m_player) {
        const QMetaObject *meta = m_player->metaObject();
        // The slot is found by its signature string, so forwardPlayerChange must stay a
        // parameterless slot with exactly this name.
        const QMetaMethod forward = metaObject()->method(metaObject()->indexOfSlot("forwardPlayerChange()"));
        // Starting after QObject's own methods skips built-in signals such as destroyed, so only
        // signals the player's classes declare are forwarded.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(m_player.get(), meta->method(i), this, forward);
        }
    }
    // Runs after every connection exists, so player signals raised by preparePlayback are already
    // forwarded.
    load(std::move(loaded));
}

ChartEditorViewModel::~ChartEditorViewModel()
{
    // Writes any scheduled save before the members go away.
    m_autosave.flush("when the editor was destroyed");
    // The player outlives most members; whatever it announces while going must not reach them.
    if (m_player)
        m_player->disconnect(this);
    // Destroys the player explicitly here, after it has been disconnected, ahead of the remaining
    // members.
    m_player.reset();
}

void ChartEditorViewModel::forwardPlayerChange()
{
    // Whatever a player signal reports, the active beat is recomputed before playerChanged tells
    // QML to reread player state.
    publishActiveBeat();
    emit playerChanged();
}

void ChartEditorViewModel::load(Loaded loaded)
{
    // A failed read leaves the model without a document; publishDerived still runs, so the derived
    // properties are published for the empty state.
    if (loaded.error) {
        setErrorMessage(errorText(loaded.error));
        publishDerived();
        return;
    }
    // Resets the undo history to the loaded document.
    m_history.reset(std::move(loaded.document));
    if (document()) {
        m_resolvedBeats = document()->sync.resolvedBeats(document()->measures);
        const std::vector<ChartMeasure> visible = document()->visibleMeasures();
        if (!visible.empty())
            setSelection(visible.front().id, 0);
        emit documentChanged();
    }
    rebuildLayout();
    // A playback failure only sets the error message; the chart is still laid out and published.
    try {
        preparePlayback();
    } catch (...) {
        setErrorMessage(errorText(std::current_exception()));
    }
    publishDerived();
}

void ChartEditorViewModel::preparePlayback()
{
    // Without a document, an audio URL or a player there is nothing to play, but the chart still
    // works.
    if (!document() || !m_project.audioURL || !m_player)
        return;
    // Set before loading, so the audio sounds in the key the chart shows from the first note.
    m_player->setPitch(static_cast<float>(transpose()));
    m_player->load(m_project.audioURL->toLocalFile(), practiceBeats(m_resolvedBeats),
                   document()->sync.resolvedPreRollBeatTimes(document()->measures));
}

void ChartEditorViewModel::rebuildLayout()
{
    // The layout is built from the sounding document, so the page shows chords in the transposed
    // key.
    const std::optional<ChartDocument> sounding = soundingDocument();
    if (!sounding)
        return;
    ChartA4Layout layout = ChartA4Layout::make(*sounding, heading(), a4PageSize);
    // An edit that leaves the layout equal emits nothing, so the page is not redrawn.
    if (layout == m_layout)
        return;
    m_layout = std::move(layout);
    emit layoutChanged();
}

QVariant ChartEditorViewModel::layoutValue() const
{
    return QVariant::fromValue(m_layout);
}

void ChartEditorViewModel::afterDocumentChange()
{
    if (!document())
        return;
    // Beats are resolved first because the player update just below uses them.
    m_resolvedBeats = document()->sync.resolvedBeats(document()->measures);
    rebuildLayout();
    if (m_player)
        m_player->updateBeats(practiceBeats(m_resolvedBeats),
                              document()->sync.resolvedPreRollBeatTimes(document()->measures));
    // The loop is recomputed because the edit may have moved or removed its measures.
    updateLoop();
    // Each change reschedules the autosave with the whole document; publishDerived comes last, so
    // QML sees the final state.
    m_autosave.schedule(*document(), ChartDocumentStore::documentURL(m_project));
    publishDerived();
}

void ChartEditorViewModel::updateLoop()
{
    if (!m_player)
        return;
    // Index within the full measures list, not the visible list.
    const auto position = [&](const std::optional<QUuid> &id) -> std::optional<std::size_t> {
        if (!document() || !id)
            return std::nullopt;
        for (std::size_t i = 0; i < document()->measures.size(); ++i) {
            if (document()->measures[i].id == *id)
                return i;
        }
        return std::nullopt;
    };
    const std::optional<std::size_t> start = position(m_loopStartID);
    const std::optional<std::size_t> end = position(m_loopEndID);
    // If either end is unset or no longer in the document, looping is switched off.
    if (!start || !end) {
        m_player->setLoop(std::nullopt);
        return;
    }
    const auto &measures = document()->measures;
    // The ends may have been picked in either order. min and max make the loop run from the
    // earlier measure, so start index 7 with end index 3 loops measures 3 through 7.
    const auto first =
        document()->sync.timeRange(measures[std::min(*start, *end)].id, measures, m_project.duration);
    const auto last =
        document()->sync.timeRange(measures[std::max(*start, *end)].id, measures, m_project.duration);
    // Beat times that run backwards give no closed range; the loop then stays as it was.
    if (first && last && first->start <= last->end)
        m_player->setLoop(TimeRange{first->start, last->end});
}

std::optional<ResolvedChartBeat> ChartEditorViewModel::activeBeat() const
{
    if (m_resolvedBeats.empty() || !m_player)
        return std::nullopt;
    // The limit sits slightly past the current time, so a beat due within 0.015 of now already
    // counts as active.
    const double limit = m_player->currentTime() + 0.015;
    // Beat times rise strictly, so the latest beat at or before the limit is found by bisection.
    auto after = std::upper_bound(m_resolvedBeats.begin(), m_resolvedBeats.end(), limit,
                                  [](double t, const ResolvedChartBeat &beat) { return t < beat.time; });
    // Before the first beat, no beat is active.
    if (after == m_resolvedBeats.begin())
        return std::nullopt;
    // Example: for beats at 0, 0.5 and 1.0 and a limit of 0.7, upper_bound lands on 1.0, and the
    // beat before it, at 0.5, is active.
    return *std::prev(after);
}

// Returns a copy, so callers that then edit must look the measure up by id inside their change.
std::optional<ChartMeasure> ChartEditorViewModel::selectedMeasure() const
{
    if (!document() || !m_selectedMeasureID)
        return std::nullopt;
    for (const ChartMeasure &measure : document()->measures) {
        if (measure.id == *m_selectedMeasureID)
            return measure;
    }
    return std::nullopt;
}

void ChartEditorViewModel::setSelection(const std::optional<QUuid> &measureID, int beatIndex)
{
    // Signals fire only for values that changed, but every call clears the chord selection and the
    // break control.
    if (m_selectedMeasureID != measureID) {
        m_selectedMeasureID = measureID;
        emit selectedMeasureIDChanged();
    }
    if (m_selectedBeatIndex != beatIndex) {
        m_selectedBeatIndex = beatIndex;
        emit selectedBeatIndexChanged();
    }
    setSelectedChordID(std::nullopt);
    if (m_breakControlMeasureID) {
        m_breakControlMeasureID.reset();
        emit breakControlMeasureIDChanged();
    }
    publishDerived();
}

void ChartEditorViewModel::selectMeasure(const QUuid &measureID, bool seek)
{
    setSelection(measureID, 0);
    // With seek, playback jumps to the start of the measure's time range when the sync gives one.
    if (!seek || !document() || !m_player)
        return;
    if (const auto range = document()->sync.timeRange(measureID, document()->measures, m_project.duration))
        m_player->seek(range->start);
}

void ChartEditorViewModel::selectMeasure(const QString &measureID, bool seek)
{
    // Text that is not a UUID is ignored here, as in the other QString overloads.
    if (const auto id = parseID(measureID))
        selectMeasure(*id, seek);
}

void ChartEditorViewModel::selectBeat(const QUuid &measureID, int beatIndex)
{
    setSelection(measureID, beatIndex);
    if (!m_player)
        return;
    // Linear search for the resolved beat at this measure and index. If none is found, the
    // selection still changes but playback does not move.
    for (const ResolvedChartBeat &beat : m_resolvedBeats) {
        if (beat.measureID == measureID && beat.beatIndex == beatIndex) {
            m_player->seek(beat.time);
            return;
        }
    }
}

void ChartEditorViewModel::selectBeat(const QString &measureID, int beatIndex)
{
    if (const auto id = parseID(measureID))
        selectBeat(*id, beatIndex);
}

void ChartEditorViewModel::setScrollTarget(const std::optional<QUuid> &measureID)
{
    if (m_scrollTarget == measureID)
        return;
    m_scrollTarget = measureID;
    emit scrollTargetChanged();
}

QString ChartEditorViewModel::scrollTargetText() const
{
    return idText(m_scrollTarget);
}

void ChartEditorViewModel::setScrollTargetText(const QString &text)
{
    // Empty clears it (the chart view hands it back once shown); anything else must be a UUID.
    if (text.isEmpty())
        setScrollTarget(std::nullopt);
    else if (const auto id = parseID(text))
        setScrollTarget(*id);
}

void ChartEditorViewModel::setSelectedChordID(const std::optional<QUuid> &id)
{
    if (m_selectedChordID == id)
        return;
    m_selectedChordID = id;
    emit selectedChordIDChanged();
}

void ChartEditorViewModel::setRequestedChordFocusID(const std::optional<QUuid> &id)
{
    if (m_requestedChordFocusID == id)
        return;
    m_requestedChordFocusID = id;
    emit requestedChordFocusIDChanged();
}

std::optional<QUuid> ChartEditorViewModel::parseID(const QString &text) const
{
    return parseUuid(text);
}

QString ChartEditorViewModel::selectedMeasureIDText() const
{
    return idText(m_selectedMeasureID);
}
QString ChartEditorViewModel::selectedChordIDText() const
{
    return idText(m_selectedChordID);
}
QString ChartEditorViewModel::breakControlMeasureIDText() const
{
    return idText(m_breakControlMeasureID);
}
QString ChartEditorViewModel::loopStartIDText() const
{
    return idText(m_loopStartID);
}
QString ChartEditorViewModel::loopEndIDText() const
{
    return idText(m_loopEndID);
}
QString ChartEditorViewModel::requestedChordFocusIDText() const
{
    return idText(m_requestedChordFocusID);
}

// The single entry point for edits. When the history reports the change did not take, or the model
// is closed, nothing is emitted or recomputed.
void ChartEditorViewModel::mutate(const std::function<void(ChartDocument &)> &change)
{
    if (m_closed || !m_history.edit(change))
        return;
    documentReplaced();
}

// Undo takes the same path as an edit, so beats, layout, loop and autosave follow the restored
// document.
void ChartEditorViewModel::undo()
{
    if (m_closed || !m_history.undo())
        return;
    documentReplaced();
}

void ChartEditorViewModel::documentReplaced()
{
    // documentChanged goes out before the layout and beats are recomputed.
    emit documentChanged();
    afterDocumentChange();
}

int ChartEditorViewModel::transpose() const
{
    return m_history.transpose();
}

void ChartEditorViewModel::setTranspose(int semitones)
{
    // Zero is stored as no value, so an untransposed chart leaves the field absent.
    mutate([semitones](ChartDocument &document) {
        document.transpose = semitones == 0 ? std::nullopt : std::optional<std::int64_t>(semitones);
    });
}

QString ChartEditorViewModel::writtenKey() const
{
    return m_history.writtenKey();
}

QString ChartEditorViewModel::soundingKey() const
{
    return m_history.soundingKey();
}

std::optional<ChartDocument> ChartEditorViewModel::soundingDocument() const
{
    return m_history.soundingDocument();
}

ChartA4Heading ChartEditorViewModel::heading() const
{
    return m_history.heading();
}

QHash<QUuid, QString> ChartEditorViewModel::sectionTitles() const
{
    return document() ? document()->sectionTitles() : QHash<QUuid, QString>();
}

void ChartEditorViewModel::apply(const ChartEdit &edit)
{
    // Text is trimmed once for every kind, so whitespace-only input counts as empty and deletes
    // the item.
    const QString text = edit.text.trimmed();
    const auto overrideOf = [](ChartDocument &document) -> ChartHeadingOverride & {
        if (!document.heading)
            document.heading = ChartHeadingOverride{};
        return *document.heading;
    };
    const QString &kind = edit.kind;
    if (kind == u"chord") {
        // Typed in sounding terms; stored as written, spelled as the written key spells.
        const QString symbol =
            transpose() == 0
                ? text
                : ChordTransposer::chord(text, -transpose(), ChordTransposer::prefersFlats(writtenKey(), 0));
        mutate([&](ChartDocument &document) {
            ChartMeasure *measure = findMeasure(document, edit.measureID);
            if (!measure)
                return;
            auto &chords = measure->chords;
            // An itemID that matches no chord falls through, and the text is added as a new chord
            // at edit.beat.
            if (edit.itemID) {
                auto it = std::find_if(chords.begin(), chords.end(),
                                       [&](const ChartChord &c) { return c.id == *edit.itemID; });
                if (it != chords.end()) {
                    // Clearing the text deletes the existing chord.
                    if (symbol.isEmpty())
                        chords.erase(it);
                    else
                        it->symbol = symbol;
                    return;
                }
            }
            if (!symbol.isEmpty())
                chords.push_back(ChartChord{newUuid(), edit.beat, symbol});
        });
    } else if (kind == u"lyric" || kind == u"mark") {
        // Lyrics are stored as small text and marks as rehearsal marks; both follow the same
        // replace, delete and add rules as chords.
        const auto annotationKind =
            kind == u"lyric" ? ChartAnnotation::Kind::smallText : ChartAnnotation::Kind::rehearsalMark;
        mutate([&](ChartDocument &document) {
            ChartMeasure *measure = findMeasure(document, edit.measureID);
            if (!measure)
                return;
            auto &annotations = measure->annotations;
            if (edit.itemID) {
                auto it = std::find_if(annotations.begin(), annotations.end(),
                                       [&](const ChartAnnotation &a) { return a.id == *edit.itemID; });
                if (it != annotations.end()) {
                    if (text.isEmpty())
                        annotations.erase(it);
                    else
                        it->text = text;
                    return;
                }
            }
            if (!text.isEmpty())
                annotations.push_back(ChartAnnotation{newUuid(), annotationKind, edit.beat, text});
        });
    } else if (kind == u"note") {
        mutate([&](ChartDocument &document) {
            ChartMeasure *measure = findMeasure(document, edit.measureID);
            if (!measure)
                return;
            auto &annotations = measure->annotations;
            // A measure keeps at most one note. All expression annotations are removed, and unless
            // the text is empty one is added back at the beat of the first one that existed, or at
            // edit.beat if there was none.
            const auto isNote = [](const ChartAnnotation &a) {
                return a.kind == ChartAnnotation::Kind::expression;
            };
            const auto first = std::find_if(annotations.begin(), annotations.end(), isNote);
            const double beat = first != annotations.end() ? first->beat : edit.beat;
            annotations.erase(std::remove_if(annotations.begin(), annotations.end(), isNote),
                              annotations.end());
            if (!text.isEmpty())
                annotations.push_back(
                    ChartAnnotation{newUuid(), ChartAnnotation::Kind::expression, beat, text});
        });
    } else if (kind == u"title") {
        // The title goes into metadata, while kind, key and bpm go into a heading override that is
        // created on first use.
        mutate([&](ChartDocument &document) { document.metadata.title = text; });
    } else if (kind == u"kind") {
        mutate([&](ChartDocument &document) { overrideOf(document).kind = text; });
    } else if (kind == u"key") {
        // The key is typed in sounding terms and stored moved back by the transpose, like chords.
        const QString key = ChordTransposer::key(text, -transpose());
        mutate([&](ChartDocument &document) { overrideOf(document).key = key; });
    } else if (kind == u"bpm") {
        mutate([&](ChartDocument &document) { overrideOf(document).bpm = text; });
    } else if (kind == u"notes") {
        mutate([&](ChartDocument &document) {
            // Empty notes clear the field instead of storing an empty string.
            document.notes = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        });
    }
}

// Changes with page count, paste count, transpose and each hashed value per slot. Chord symbols
// and annotation texts are not hashed, so typing a chord leaves the signature unchanged.
qint64 ChartEditorViewModel::computeStructureSignature() const
{
    SignatureHasher hash;
    // An empty layout hashes like a single page.
    hash.integer(std::max<std::int64_t>(1, static_cast<std::int64_t>(m_layout.pages.size())));
    // Every paste bumps m_pasteCount, so a paste changes the signature even when the structure
    // comes out equal.
    hash.integer(m_pasteCount);
    hash.integer(transpose());
    const QHash<QUuid, QString> titles = sectionTitles();
    for (const ChartA4Layout::Page &page : m_layout.pages) {
        for (const ChartA4Layout::System &system : page.systems) {
            hash.flag(system.showsMeter);
            hash.integer(system.keyAccidentals);
            for (const ChartA4Layout::Slot &slot : system.measureSlots) {
                const ChartMeasure &measure = slot.measure;
                hash.uuid(measure.id);
                hash.integer(std::max<std::int64_t>(1, measure.numerator));
                hash.flag(measure.rhythm.has_value());
                if (measure.rhythm) {
                    hash.integer(static_cast<std::int64_t>(measure.rhythm->size()));
                    for (ChartBeatRhythm figure : *measure.rhythm)
                        hash.integer(static_cast<std::int64_t>(figure));
                }
                // An absent span counts as 1, and any other span is clamped to 1 through 8.
                hash.integer(measure.span ? std::clamp<std::int64_t>(*measure.span, 1, 8) : 1);
                hash.flag(measure.breakAfter);
                hash.flag(slot.isFinal);
                hash.flag(slot.markRow.has_value());
                hash.flag(slot.lyricRow.has_value());
                hash.flag(slot.noteRow.has_value());
                const auto title = titles.constFind(measure.id);
                hash.flag(title != titles.cend());
                if (title != titles.cend())
                    hash.text(*title);
            }
        }
    }
    return hash.value();
}

void ChartEditorViewModel::copy()
{
    // canPaste is compared before and after, so the derived values are republished only when
    // pasting becomes possible or impossible.
    const bool before = canPaste();
    // With nothing selected this empties the copy.
    m_copied = selectedMeasure();
    if (before != canPaste())
        publishDerived();
}

void ChartEditorViewModel::pasteMeasure()
{
    if (!m_copied || !m_selectedMeasureID || !document())
        return;
    ++m_pasteCount;
    // Copy and target are taken before mutate, so the change reads local values rather than
    // members.
    const ChartMeasure copied = *m_copied;
    const std::optional<QUuid> target = m_selectedMeasureID;
    mutate([&](ChartDocument &document) {
        ChartMeasure *measure = findMeasure(document, target);
        if (!measure)
            return;
        // A numerator below 1 is treated as a one-beat bar.
        const std::int64_t n = std::max<std::int64_t>(1, measure->numerator);
        measure->chords.clear();
        for (const ChartChord &chord : copied.chords) {
            // Items at or past the target's bar length are dropped, so pasting a four-beat measure
            // into a three-beat one drops anything at beat 3 or later. Each kept item gets a new
            // id.
            if (chord.beat < static_cast<double>(n))
                measure->chords.push_back(ChartChord{newUuid(), chord.beat, chord.symbol});
        }
        measure->annotations.clear();
        for (const ChartAnnotation &annotation : copied.annotations) {
            if (annotation.beat < static_cast<double>(n))
                measure->annotations.push_back(
                    ChartAnnotation{newUuid(), annotation.kind, annotation.beat, annotation.text});
        }
        measure->rhythm.reset();
        if (copied.rhythm) {
            // Cut to the target's bar; a shorter list stays short.
            const auto count = std::min<std::size_t>(copied.rhythm->size(), static_cast<std::size_t>(n));
            measure->rhythm = std::vector<ChartBeatRhythm>(
                copied.rhythm->begin(), copied.rhythm->begin() + static_cast<std::ptrdiff_t>(count));
        }
    });
    // The selection then moves one measure right, so repeated pastes fill successive measures.
    moveSelection(MoveDirection::right);
}

void ChartEditorViewModel::moveSelection(MoveDirection direction)
{
    if (!document())
        return;
    const std::vector<ChartMeasure> visible = document()->visibleMeasures();
    if (visible.empty())
        return;
    // If nothing is selected, or the selected measure is hidden, movement starts from index 0.
    std::ptrdiff_t index = 0;
    if (m_selectedMeasureID) {
        auto it = std::find_if(visible.begin(), visible.end(),
                               [&](const ChartMeasure &m) { return m.id == *m_selectedMeasureID; });
        if (it != visible.end())
            index = it - visible.begin();
    }
    const auto last = static_cast<std::ptrdiff_t>(visible.size()) - 1;
    // Up and down move one measure, like left and right, and both ends clamp: right at the last
    // measure stays there.
    switch (direction) {
    case MoveDirection::up:
    case MoveDirection::left:
        index = std::max<std::ptrdiff_t>(0, index - 1);
        break;
    case MoveDirection::down:
    case MoveDirection::right:
        index = std::min(last, index + 1);
        break;
    }
    // Moving also seeks the player to the newly selected measure.
    selectMeasure(visible[static_cast<std::size_t>(index)].id, true);
}

void ChartEditorViewModel::addChord()
{
    if (!selectedMeasure())
        return;
    std::optional<QUuid> added;
    const std::optional<QUuid> target = m_selectedMeasureID;
    // The new chord sits at the selected beat index with a default symbol.
    const double beat = m_selectedBeatIndex;
    mutate([&](ChartDocument &document) {
        if (ChartMeasure *measure = findMeasure(document, target)) {
            ChartChord chord{newUuid(), beat, QStringLiteral("C")};
            added = chord.id;
            measure->chords.push_back(std::move(chord));
        }
    });
    // If the measure vanished inside the change, both the chord selection and the focus request
    // become empty.
    setSelectedChordID(added);
    setRequestedChordFocusID(added);
}

void ChartEditorViewModel::toggleBreak(const QUuid &measureID)
{
    mutate([&](ChartDocument &document) {
        if (ChartMeasure *measure = findMeasure(document, measureID))
            measure->breakAfter = !measure->breakAfter;
    });
}

void ChartEditorViewModel::toggleBreak(const QString &measureID)
{
    if (const auto id = parseID(measureID))
        toggleBreak(*id);
}

void ChartEditorViewModel::revert(const QUuid &measureID, const QString &kind)
{
    // Only the "break" kind can be reverted; any other kind is ignored.
    if (kind != u"break")
        return;
    mutate([&](ChartDocument &document) {
        if (ChartMeasure *measure = findMeasure(document, measureID))
            measure->breakAfter = false;
    });
}

void ChartEditorViewModel::revert(const QString &measureID, const QString &kind)
{
    if (const auto id = parseID(measureID))
        revert(*id, kind);
}

void ChartEditorViewModel::clearAllBreaks()
{
    mutate([](ChartDocument &document) {
        for (ChartMeasure &measure : document.measures)
            measure.breakAfter = false;
    });
}

void ChartEditorViewModel::setMeasuresPerRow(int count)
{
    // Clamped to 1 through 8 measures per row.
    mutate([count](ChartDocument &document) { document.style.measuresPerRow = std::clamp(count, 1, 8); });
}

void ChartEditorViewModel::setTimeSignature(int numerator, int denominator)
{
    if (!selectedMeasure())
        return;
    const std::optional<QUuid> target = m_selectedMeasureID;
    // The numerator is clamped to 1 through 16; the denominator is stored as given.
    const int n = std::clamp(numerator, 1, 16);
    bool found = false;
    mutate([&](ChartDocument &document) {
        ChartMeasure *measure = findMeasure(document, target);
        if (!measure)
            return;
        found = true;
        measure->numerator = n;
        measure->denominator = denominator;
        for (ChartChord &chord : measure->chords)
            chord.beat = std::fmod(chord.beat, static_cast<double>(n));
    });
    // The selected beat is pulled back into the new bar and republished, since mutate's own
    // publish ran before this index change.
    if (found && m_selectedBeatIndex > n - 1) {
        m_selectedBeatIndex = n - 1;
        emit selectedBeatIndexChanged();
        publishDerived();
    }
}

ChartBeatRhythm ChartEditorViewModel::selectedRhythm() const
{
    const std::optional<ChartMeasure> measure = selectedMeasure();
    // A measure without an explicit rhythm, or a beat past the end of its list, reads as quarter.
    if (!measure || !measure->rhythm || m_selectedBeatIndex < 0 ||
        static_cast<std::size_t>(m_selectedBeatIndex) >= measure->rhythm->size())
        return ChartBeatRhythm::quarter;
    return (*measure->rhythm)[static_cast<std::size_t>(m_selectedBeatIndex)];
}

QString ChartEditorViewModel::selectedRhythmText() const
{
    // Returns the last published value, so it matches what selectedRhythmChanged announced.
    return m_published.selectedRhythm;
}

void ChartEditorViewModel::setRhythm(ChartBeatRhythm figure)
{
    if (!selectedMeasure())
        return;
    const std::optional<QUuid> target = m_selectedMeasureID;
    const int index = m_selectedBeatIndex;
    mutate([&](ChartDocument &document) {
        if (ChartMeasure *measure = findMeasure(document, target))
            measure->setRhythm(figure, index);
    });
}

void ChartEditorViewModel::setRhythmForWholeMeasure(ChartBeatRhythm figure)
{
    if (!selectedMeasure())
        return;
    const std::optional<QUuid> target = m_selectedMeasureID;
    mutate([&](ChartDocument &document) {
        if (ChartMeasure *measure = findMeasure(document, target)) {
            // Applies the figure to every beat from 0 to numerator - 1, with at least one beat.
            const std::int64_t beats = std::max<std::int64_t>(1, measure->numerator);
            for (std::int64_t beat = 0; beat < beats; ++beat)
                measure->setRhythm(figure, beat);
        }
    });
}

void ChartEditorViewModel::setRhythm(const QString &figure)
{
    // Unknown raw names are ignored.
    if (const auto value = chartBeatRhythmFromRawValue(figure))
        setRhythm(*value);
}

void ChartEditorViewModel::setRhythmForWholeMeasure(const QString &figure)
{
    if (const auto value = chartBeatRhythmFromRawValue(figure))
        setRhythmForWholeMeasure(*value);
}

std::vector<ChartSection> ChartEditorViewModel::sections() const
{
    if (!document() || !document()->sections)
        return {};
    QHash<QUuid, std::size_t> positions;
    // Walked backwards so that the first measure with an id gives its position.
    for (std::size_t i = document()->measures.size(); i-- > 0;)
        positions.insert(document()->measures[i].id, i);
    std::vector<ChartSection> sorted = *document()->sections;
    // A section whose measure is not found sorts as position 0; stable_sort keeps stored order
    // among equal positions.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const ChartSection &a, const ChartSection &b) {
        return positions.value(a.measureID, 0) < positions.value(b.measureID, 0);
    });
    return sorted;
}

std::int64_t ChartEditorViewModel::measureNumber(const ChartSection &section) const
{
    if (!document())
        return 0;
    for (const ChartMeasure &measure : document()->measures) {
        if (measure.id == section.measureID)
            return measure.number;
    }
    // 0 means the section's measure was not found.
    return 0;
}

void ChartEditorViewModel::addSection(const QString &title)
{
    // Titles are stored trimmed and upper-case, so " verse " becomes "VERSE".
    const QString cleaned = title.trimmed().toUpper();
    if (cleaned.isEmpty() || !document())
        return;
    std::optional<QUuid> measureID;
    // The section goes on the measure playing now, or else on the first visible measure.
    if (const std::optional<ResolvedChartBeat> beat = activeBeat())
        measureID = beat->measureID;
    else if (const std::vector<ChartMeasure> visible = document()->visibleMeasures(); !visible.empty())
        measureID = visible.front().id;
    if (!measureID)
        return;
    mutate([&](ChartDocument &document) {
        // A measure keeps at most one section: any existing section on it is replaced by the new
        // one.
        std::vector<ChartSection> kept;
        for (const ChartSection &section : document.sections.value_or(std::vector<ChartSection>{})) {
            if (section.measureID != *measureID)
                kept.push_back(section);
        }
        kept.push_back(ChartSection{newUuid(), *measureID, cleaned});
        document.sections = std::move(kept);
    });
}

void ChartEditorViewModel::deleteSection(const QUuid &sectionID)
{
    mutate([&](ChartDocument &document) {
        // Even an unknown id rewrites the list, turning an absent sections list into an empty one.
        std::vector<ChartSection> kept;
        for (const ChartSection &section : document.sections.value_or(std::vector<ChartSection>{})) {
            if (section.id != sectionID)
                kept.push_back(section);
        }
        document.sections = std::move(kept);
    });
}

void ChartEditorViewModel::deleteSection(const QString &sectionID)
{
    if (const auto id = parseID(sectionID))
        deleteSection(*id);
}

void ChartEditorViewModel::analyzeSections()
{
    // Ignored after close, or once the engine jobs object is gone.
    if (m_closed || !m_jobs)
        return;
    // The jobs are alive when this starts; they are asked once, before the first wait.
    m_analysis.start([jobs = m_jobs.data(), project = m_project](EngineProgressFn report) {
        return jobs->analyzeSections(project, std::move(report));
    });
}

std::optional<QString> ChartEditorViewModel::applySections(const QList<EngineSection> &found)
{
    // Returned text is the failure message; nullopt means the sections were stored.
    if (!document())
        return QStringLiteral("The chart is not open yet.");
    // Found sections are anchored onto the resolved beats; a failure comes back as text and leaves
    // the document untouched.
    auto anchored = ChartSectionAnalysis::anchored(found, m_resolvedBeats);
    if (const QString *problem = std::get_if<QString>(&anchored))
        return *problem;
    std::vector<ChartSection> made = std::get<std::vector<ChartSection>>(std::move(anchored));
    // The anchored sections replace all existing ones in a single edit through the history.
    mutate([&](ChartDocument &document) { document.sections = std::move(made); });
    return std::nullopt;
}

bool ChartEditorViewModel::close()
{
    if (m_closed)
        return true;
    // If writing pending changes fails, the model stays open and false is returned, so the caller
    // decides what to do next.
    if (!m_autosave.writePending())
        return false;
    m_closed = true;
    // Stops the section analysis; later edits are ignored because mutate checks m_closed.
    m_analysis.close();
    return true;
}

void ChartEditorViewModel::closeWithoutSaving()
{
    // Pending changes are discarded rather than written.
    m_autosave.dropPending();
    m_closed = true;
    m_analysis.close();
}

QString ChartEditorViewModel::saveStateText() const
{
    return m_autosave.stateText();
}

QString ChartEditorViewModel::saveErrorMessage() const
{
    return m_autosave.errorMessage();
}

QString ChartEditorViewModel::saveFailureAdvice() const
{
    return m_autosave.failureAdvice();
}

// Static form that gives the advice for a given folder and free space without needing an instance.
QString ChartEditorViewModel::saveFailureAdvice(const QString &folder, qint64 freeBytes)
{
    return ChartAutosave::failureAdvice(folder, freeBytes);
}

void ChartEditorViewModel::setErrorMessage(const QString &text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    emit errorMessageChanged();
}

void ChartEditorViewModel::publishActiveBeat()
{
    const std::optional<ResolvedChartBeat> beat = activeBeat();
    // No active beat is published as an empty id and index -1.
    const QString measure = beat ? uuidText(beat->measureID) : QString();
    const int index = beat ? static_cast<int>(beat->beatIndex) : -1;
    // Called on every player notification, so it emits only when the active beat actually moves.
    if (measure == m_published.activeMeasureID && index == m_published.activeBeatIndex)
        return;
    m_published.activeMeasureID = measure;
    m_published.activeBeatIndex = index;
    emit activeBeatChanged();
}

void ChartEditorViewModel::publishDerived()
{
    // Builds the whole snapshot, swaps it in, then emits one signal per field that differs, so
    // values that stayed the same raise no signal.
    Published next;
    next.hasDocument = hasDocument();
    next.canUndo = canUndo();
    next.canPaste = canPaste();
    next.selectedRhythm = rawValue(selectedRhythm());
    next.transpose = transpose();
    next.writtenKey = writtenKey();
    next.soundingKey = soundingKey();
    const ChartA4Heading head = heading();
    next.heading = {{QStringLiteral("kind"), head.kind},   {QStringLiteral("subtitle"), head.subtitle},
                    {QStringLiteral("title"), head.title}, {QStringLiteral("key"), head.key},
                    {QStringLiteral("bpm"), head.bpm},     {QStringLiteral("notes"), head.notes}};
    const QHash<QUuid, QString> titles = sectionTitles();
    for (auto it = titles.cbegin(); it != titles.cend(); ++it)
        next.sectionTitles.insert(uuidText(it.key()), it.value());
    for (const ChartSection &section : sections()) {
        next.sections.append(QVariantMap{{QStringLiteral("id"), uuidText(section.id)},
                                         {QStringLiteral("title"), section.title},
                                         {QStringLiteral("measureID"), uuidText(section.measureID)},
                                         {QStringLiteral("measureNumber"), qint64(measureNumber(section))}});
    }
    m_structureSignature = computeStructureSignature();
    next.structureSignature = m_structureSignature;
    // The active beat is carried over as it was; publishActiveBeat at the end recomputes it and
    // emits its own signal.
    next.activeMeasureID = m_published.activeMeasureID;
    next.activeBeatIndex = m_published.activeBeatIndex;

    Published previous = std::exchange(m_published, next);
    if (previous.hasDocument != next.hasDocument)
        emit hasDocumentChanged();
    if (previous.canUndo != next.canUndo)
        emit canUndoChanged();
    if (previous.canPaste != next.canPaste)
        emit canPasteChanged();
    if (previous.selectedRhythm != next.selectedRhythm)
        emit selectedRhythmChanged();
    if (previous.transpose != next.transpose)
        emit transposeChanged();
    if (previous.writtenKey != next.writtenKey)
        emit writtenKeyChanged();
    if (previous.soundingKey != next.soundingKey)
        emit soundingKeyChanged();
    if (previous.heading != next.heading)
        emit headingChanged();
    if (previous.sectionTitles != next.sectionTitles)
        emit sectionTitlesChanged();
    if (previous.sections != next.sections)
        emit sectionsChanged();
    if (previous.structureSignature != next.structureSignature)
        emit structureSignatureChanged();
    publishActiveBeat();
}

void ChartEditorViewModel::setPDFWriter(PDFWriter writer)
{
    m_printer.setWriter(std::move(writer));
}

void ChartEditorViewModel::setFilePanel(std::shared_ptr<FilePanel> panel)
{
    m_printer.setFilePanel(std::move(panel));
}

std::optional<ChartPDFPrinter::Inputs> ChartEditorViewModel::printInputs() const
{
    // Printing builds a fresh layout from the sounding document, using the same page size as the
    // screen, rather than reusing m_layout.
    const std::optional<ChartDocument> sounding = soundingDocument();
    if (!sounding)
        return std::nullopt;
    return ChartPDFPrinter::Inputs{ChartA4Layout::make(*sounding, heading(), a4PageSize),
                                   sounding->sectionTitles()};
}

QString ChartEditorViewModel::proposedPDFName() const
{
    return ChartPDFPrinter::proposedName(document() ? document()->metadata.title : QString());
}

QString ChartEditorViewModel::projectPDFPath() const
{
    return ChartPDFPrinter::projectPDFPath(m_project, document() ? document()->metadata.title : QString());
}

QCoro::Task<> ChartEditorViewModel::exportPDF()
{
    // Without a document or a file panel nothing is exported, and an already finished task is
    // returned.
    if (!document() || !m_printer.hasFilePanel())
        return readyTask();
    return m_printer.exportPDF(proposedPDFName());
}

QCoro::Task<bool> ChartEditorViewModel::renderProjectPDF()
{
    if (!document())
        return readyResult(false);
    QString target;
    try {
        // projectPDFPath may throw; the error is shown and the task reports false.
        target = projectPDFPath();
    } catch (...) {
        setErrorMessage(errorText(std::current_exception()));
        return readyResult(false);
    }
    return m_printer.replace(target);
}

void ChartEditorViewModel::savePDF()
{
    // The returned task is not awaited, so the call returns at once.
    exportPDF();
}

void ChartEditorViewModel::updateProjectPDF()
{
    renderProjectPDF();
}

void ChartEditorViewModel::transposeTo(int semitones)
{
    // Clamps first. The document changes only when it is open and the value differs, but the pitch
    // is set whenever a player exists, so transposeTo(9) sets both to 6.
    const int clamped = ChartEditorRules::clampedTranspose(semitones);
    if (document() && !m_closed && clamped != transpose())
        setTranspose(clamped);
    if (m_player)
        m_player->setPitch(static_cast<float>(clamped));
}

} // namespace brisola
