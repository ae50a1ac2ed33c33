#include "editor/ChartEditorViewModel.h"
#include "core/LogCategories.h"

#include "chart/ChartDocumentStore.h"
#include "chart/ChordTransposer.h"
#include "core/Error.h"
#include "core/ErrorText.h"
#include "core/UuidText.h"
#include "editor/ChartEditorRules.h"
#include "engine/EngineError.h"
#include "library/FilePanel.h"
#include "library/ImportNames.h"
#include "library/LibraryError.h"
#include "library/ProjectStore.h"
#include "render/output/ChartHTMLPDF.h"
#include "render/output/web/ChartWebViewController.h" // the layout's QVariant form

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QStorageInfo>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

namespace brisola {

namespace {

const QSizeF a4PageSize{ChartA4Layout::a4Width, ChartA4Layout::a4Height};

QString idText(const std::optional<QUuid> &id)
{
    return id ? uuidText(*id) : QString();
}

QString errorText(const std::exception_ptr &error)
{
    return brisola::errorText(error, QStringLiteral("An unknown error occurred."));
}

std::vector<PracticeBeat> practiceBeats(const std::vector<ResolvedChartBeat> &beats)
{
    std::vector<PracticeBeat> result;
    result.reserve(beats.size());
    for (const ResolvedChartBeat &beat : beats)
        result.push_back({beat.time, beat.isDownbeat});
    return result;
}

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
    void bytes(const void *data, std::size_t size)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_hash ^= p[i];
            m_hash *= 0x100000001b3ULL;
        }
    }
    void integer(std::int64_t value)
    {
        unsigned char le[8];
        for (int i = 0; i < 8; ++i)
            le[i] = static_cast<unsigned char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
        bytes(le, sizeof le);
    }
    void flag(bool value) { integer(value ? 1 : 0); }
    void text(const QString &value)
    {
        integer(value.size());
        bytes(value.constData(), static_cast<std::size_t>(value.size()) * sizeof(QChar));
    }
    void uuid(const QUuid &value)
    {
        const QByteArray raw = value.toRfc4122();
        bytes(raw.constData(), static_cast<std::size_t>(raw.size()));
    }
    qint64 value() const { return static_cast<qint64>(m_hash); }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ULL;
};

} // namespace

ChartEditorViewModel::ChartEditorViewModel(BrizProject project, std::unique_ptr<PracticePlayer> player,
                                           ProjectStore *store, QObject *parent)
    : QObject(parent), m_project(std::move(project)), m_player(std::move(player)), m_store(store),
      m_layout(ChartA4Layout::empty()), m_pdfWriter(&ChartHTMLPDF::write)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(autosaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { writePendingSave(); });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { flushOnShutdown("on quit"); });

    // Every notification of the player is sent on as the model's own.
    if (m_player) {
        const QMetaObject *meta = m_player->metaObject();
        const QMetaMethod forward = metaObject()->method(metaObject()->indexOfSlot("forwardPlayerChange()"));
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(m_player.get(), meta->method(i), this, forward);
        }
    }
    load();
}

ChartEditorViewModel::~ChartEditorViewModel()
{
    flushOnShutdown("when the editor was destroyed");
    // The player outlives most members; whatever it announces while going must not reach them.
    if (m_player)
        m_player->disconnect(this);
    m_player.reset();
}

void ChartEditorViewModel::forwardPlayerChange()
{
    publishActiveBeat();
    emit playerChanged();
}

// Loading, layout and playback

void ChartEditorViewModel::load()
{
    try {
        m_document = ChartDocumentStore::loadOrCreate(m_project);
    } catch (...) {
        setErrorMessage(errorText(std::current_exception()));
        publishDerived();
        return;
    }
    if (m_document) {
        m_resolvedBeats = m_document->sync.resolvedBeats(m_document->measures);
        const std::vector<ChartMeasure> visible = m_document->visibleMeasures();
        if (!visible.empty())
            setSelection(visible.front().id, 0);
        emit documentChanged();
    }
    rebuildLayout();
    try {
        preparePlayback();
    } catch (...) {
        setErrorMessage(errorText(std::current_exception()));
    }
    publishDerived();
}

void ChartEditorViewModel::preparePlayback()
{
    if (!m_document || !m_project.audioURL || !m_player)
        return;
    // Set before loading, so the audio sounds in the key the chart shows from the first note.
    m_player->setPitch(static_cast<float>(transpose()));
    m_player->load(m_project.audioURL->toLocalFile(), practiceBeats(m_resolvedBeats),
                   m_document->sync.resolvedPreRollBeatTimes(m_document->measures));
}

void ChartEditorViewModel::rebuildLayout()
{
    const std::optional<ChartDocument> sounding = soundingDocument();
    if (!sounding)
        return;
    ChartA4Layout layout = ChartA4Layout::make(*sounding, heading(), a4PageSize);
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
    if (!m_document)
        return;
    m_resolvedBeats = m_document->sync.resolvedBeats(m_document->measures);
    rebuildLayout();
    if (m_player)
        m_player->updateBeats(practiceBeats(m_resolvedBeats),
                              m_document->sync.resolvedPreRollBeatTimes(m_document->measures));
    updateLoop();
    scheduleSave();
    publishDerived();
}

void ChartEditorViewModel::updateLoop()
{
    if (!m_player)
        return;
    const auto position = [&](const std::optional<QUuid> &id) -> std::optional<std::size_t> {
        if (!m_document || !id)
            return std::nullopt;
        for (std::size_t i = 0; i < m_document->measures.size(); ++i) {
            if (m_document->measures[i].id == *id)
                return i;
        }
        return std::nullopt;
    };
    const std::optional<std::size_t> start = position(m_loopStartID);
    const std::optional<std::size_t> end = position(m_loopEndID);
    if (!start || !end) {
        m_player->setLoop(std::nullopt);
        return;
    }
    const auto &measures = m_document->measures;
    const auto first =
        m_document->sync.timeRange(measures[std::min(*start, *end)].id, measures, m_project.duration);
    const auto last =
        m_document->sync.timeRange(measures[std::max(*start, *end)].id, measures, m_project.duration);
    // Beat times that run backwards give no closed range; the loop then stays as it was.
    if (first && last && first->start <= last->end)
        m_player->setLoop(TimeRange{first->start, last->end});
}

std::optional<ResolvedChartBeat> ChartEditorViewModel::activeBeat() const
{
    if (m_resolvedBeats.empty() || !m_player)
        return std::nullopt;
    const double limit = m_player->currentTime() + 0.015;
    // Beat times rise strictly, so the latest beat at or before the limit is found by bisection.
    auto after = std::upper_bound(m_resolvedBeats.begin(), m_resolvedBeats.end(), limit,
                                  [](double t, const ResolvedChartBeat &beat) { return t < beat.time; });
    if (after == m_resolvedBeats.begin())
        return std::nullopt;
    return *std::prev(after);
}

std::optional<ChartMeasure> ChartEditorViewModel::selectedMeasure() const
{
    if (!m_document || !m_selectedMeasureID)
        return std::nullopt;
    for (const ChartMeasure &measure : m_document->measures) {
        if (measure.id == *m_selectedMeasureID)
            return measure;
    }
    return std::nullopt;
}

// Selection

void ChartEditorViewModel::setSelection(const std::optional<QUuid> &measureID, int beatIndex)
{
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
    if (!seek || !m_document || !m_player)
        return;
    if (const auto range = m_document->sync.timeRange(measureID, m_document->measures, m_project.duration))
        m_player->seek(range->start);
}

void ChartEditorViewModel::selectMeasure(const QString &measureID, bool seek)
{
    if (const auto id = parseID(measureID))
        selectMeasure(*id, seek);
}

void ChartEditorViewModel::selectBeat(const QUuid &measureID, int beatIndex)
{
    setSelection(measureID, beatIndex);
    if (!m_player)
        return;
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

// The edit path

void ChartEditorViewModel::mutate(const std::function<void(ChartDocument &)> &change)
{
    if (!m_document || m_closed)
        return;
    // Every edit keeps a whole copy of the document for undo and lays the chart out again on this
    // thread: an edit of a 300-measure chart costs about 1.5 ms in all, so nothing finer is kept.
    if (m_undoStack.size() >= undoLimit)
        m_undoStack.pop_front();
    m_undoStack.push_back(*m_document);
    m_redoStack.clear();
    ChartDocument working = *m_document;
    change(working);
    working.metadata.updatedAt = QDateTime::currentDateTimeUtc();
    setDocument(std::move(working));
}

void ChartEditorViewModel::undo()
{
    if (!m_document || m_undoStack.empty() || m_closed)
        return;
    ChartDocument snapshot = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    m_redoStack.push_back(*m_document);
    setDocument(std::move(snapshot));
}

void ChartEditorViewModel::setDocument(ChartDocument document)
{
    m_document = std::move(document);
    emit documentChanged();
    afterDocumentChange();
}

// Written and sounding chart

int ChartEditorViewModel::transpose() const
{
    return m_document ? static_cast<int>(m_document->transpose.value_or(0)) : 0;
}

void ChartEditorViewModel::setTranspose(int semitones)
{
    mutate([semitones](ChartDocument &document) {
        document.transpose = semitones == 0 ? std::nullopt : std::optional<std::int64_t>(semitones);
    });
}

QString ChartEditorViewModel::writtenKey() const
{
    return m_document ? ChartA4Heading(*m_document, m_project).key : m_project.key;
}

QString ChartEditorViewModel::soundingKey() const
{
    return ChordTransposer::key(writtenKey(), transpose());
}

std::optional<ChartDocument> ChartEditorViewModel::soundingDocument() const
{
    if (!m_document)
        return std::nullopt;
    return ChordTransposer::transposed(*m_document, transpose(), writtenKey());
}

ChartA4Heading ChartEditorViewModel::heading() const
{
    if (!m_document)
        return ChartA4Heading();
    ChartA4Heading heading(*m_document, m_project);
    heading.key = soundingKey();
    return heading;
}

QHash<QUuid, QString> ChartEditorViewModel::sectionTitles() const
{
    return m_document ? m_document->sectionTitles() : QHash<QUuid, QString>();
}

void ChartEditorViewModel::apply(const ChartEdit &edit)
{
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
            if (edit.itemID) {
                auto it = std::find_if(chords.begin(), chords.end(),
                                       [&](const ChartChord &c) { return c.id == *edit.itemID; });
                if (it != chords.end()) {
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
        mutate([&](ChartDocument &document) { document.metadata.title = text; });
    } else if (kind == u"kind") {
        mutate([&](ChartDocument &document) { overrideOf(document).kind = text; });
    } else if (kind == u"key") {
        const QString key = ChordTransposer::key(text, -transpose());
        mutate([&](ChartDocument &document) { overrideOf(document).key = key; });
    } else if (kind == u"bpm") {
        mutate([&](ChartDocument &document) { overrideOf(document).bpm = text; });
    } else if (kind == u"notes") {
        mutate([&](ChartDocument &document) {
            document.notes = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        });
    }
}

qint64 ChartEditorViewModel::computeStructureSignature() const
{
    SignatureHasher hash;
    hash.integer(std::max<std::int64_t>(1, static_cast<std::int64_t>(m_layout.pages.size())));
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

// Measure commands

void ChartEditorViewModel::copy()
{
    const bool before = canPaste();
    m_copied = selectedMeasure();
    if (before != canPaste())
        publishDerived();
}

void ChartEditorViewModel::pasteMeasure()
{
    if (!m_copied || !m_selectedMeasureID || !m_document)
        return;
    ++m_pasteCount;
    const ChartMeasure copied = *m_copied;
    const std::optional<QUuid> target = m_selectedMeasureID;
    mutate([&](ChartDocument &document) {
        ChartMeasure *measure = findMeasure(document, target);
        if (!measure)
            return;
        const std::int64_t n = std::max<std::int64_t>(1, measure->numerator);
        measure->chords.clear();
        for (const ChartChord &chord : copied.chords) {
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
    moveSelection(MoveDirection::right);
}

void ChartEditorViewModel::moveSelection(MoveDirection direction)
{
    if (!m_document)
        return;
    const std::vector<ChartMeasure> visible = m_document->visibleMeasures();
    if (visible.empty())
        return;
    std::ptrdiff_t index = 0;
    if (m_selectedMeasureID) {
        auto it = std::find_if(visible.begin(), visible.end(),
                               [&](const ChartMeasure &m) { return m.id == *m_selectedMeasureID; });
        if (it != visible.end())
            index = it - visible.begin();
    }
    const auto last = static_cast<std::ptrdiff_t>(visible.size()) - 1;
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
    selectMeasure(visible[static_cast<std::size_t>(index)].id, true);
}

void ChartEditorViewModel::addChord()
{
    if (!selectedMeasure())
        return;
    std::optional<QUuid> added;
    const std::optional<QUuid> target = m_selectedMeasureID;
    const double beat = m_selectedBeatIndex;
    mutate([&](ChartDocument &document) {
        if (ChartMeasure *measure = findMeasure(document, target)) {
            ChartChord chord{newUuid(), beat, QStringLiteral("C")};
            added = chord.id;
            measure->chords.push_back(std::move(chord));
        }
    });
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
    mutate([count](ChartDocument &document) { document.style.measuresPerRow = std::clamp(count, 1, 8); });
}

void ChartEditorViewModel::setTimeSignature(int numerator, int denominator)
{
    if (!selectedMeasure())
        return;
    const std::optional<QUuid> target = m_selectedMeasureID;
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
    if (found && m_selectedBeatIndex > n - 1) {
        m_selectedBeatIndex = n - 1;
        emit selectedBeatIndexChanged();
        publishDerived();
    }
}

ChartBeatRhythm ChartEditorViewModel::selectedRhythm() const
{
    const std::optional<ChartMeasure> measure = selectedMeasure();
    if (!measure || !measure->rhythm || m_selectedBeatIndex < 0 ||
        static_cast<std::size_t>(m_selectedBeatIndex) >= measure->rhythm->size())
        return ChartBeatRhythm::quarter;
    return (*measure->rhythm)[static_cast<std::size_t>(m_selectedBeatIndex)];
}

QString ChartEditorViewModel::selectedRhythmText() const
{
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
            const std::int64_t beats = std::max<std::int64_t>(1, measure->numerator);
            for (std::int64_t beat = 0; beat < beats; ++beat)
                measure->setRhythm(figure, beat);
        }
    });
}

void ChartEditorViewModel::setRhythm(const QString &figure)
{
    if (const auto value = chartBeatRhythmFromRawValue(figure))
        setRhythm(*value);
}

void ChartEditorViewModel::setRhythmForWholeMeasure(const QString &figure)
{
    if (const auto value = chartBeatRhythmFromRawValue(figure))
        setRhythmForWholeMeasure(*value);
}

// Sections

std::vector<ChartSection> ChartEditorViewModel::sections() const
{
    if (!m_document || !m_document->sections)
        return {};
    QHash<QUuid, std::size_t> positions;
    // Walked backwards so that the first measure with an id gives its position.
    for (std::size_t i = m_document->measures.size(); i-- > 0;)
        positions.insert(m_document->measures[i].id, i);
    std::vector<ChartSection> sorted = *m_document->sections;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const ChartSection &a, const ChartSection &b) {
        return positions.value(a.measureID, 0) < positions.value(b.measureID, 0);
    });
    return sorted;
}

std::int64_t ChartEditorViewModel::measureNumber(const ChartSection &section) const
{
    if (!m_document)
        return 0;
    for (const ChartMeasure &measure : m_document->measures) {
        if (measure.id == section.measureID)
            return measure.number;
    }
    return 0;
}

void ChartEditorViewModel::addSection(const QString &title)
{
    const QString cleaned = title.trimmed().toUpper();
    if (cleaned.isEmpty() || !m_document)
        return;
    std::optional<QUuid> measureID;
    if (const std::optional<ResolvedChartBeat> beat = activeBeat())
        measureID = beat->measureID;
    else if (const std::vector<ChartMeasure> visible = m_document->visibleMeasures(); !visible.empty())
        measureID = visible.front().id;
    if (!measureID)
        return;
    mutate([&](ChartDocument &document) {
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
    if (m_sectionsAnalysis || m_closed || !m_store)
        return;
    setSectionsError(std::nullopt);
    setSectionsAnalysis(QStringLiteral("Listening…"));
    const quint64 generation = ++m_analysisGeneration;
    // Not kept: the job runs to its end in the store; what arrives after close is dropped.
    runSectionAnalysis(QPointer<ChartEditorViewModel>(this), m_store.data(), m_project, generation);
}

QCoro::Task<> ChartEditorViewModel::runSectionAnalysis(QPointer<ChartEditorViewModel> model,
                                                       ProjectStore *store, BrizProject project,
                                                       quint64 generation)
{
    // Only guarded pointers live across the wait: a closed or destroyed editor is never touched.
    QList<EngineSection> found;
    QString failure;
    bool ok = false;
    try {
        EngineProgressFn report = [model, generation](const EngineProgress &step) {
            if (model)
                model->onAnalysisProgress(generation, step.status);
        };
        QCoro::Task<QList<EngineSection>> analysis = store->analyzeSections(project, std::move(report));
        found = co_await std::move(analysis);
        ok = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!model)
        co_return;
    if (ok)
        model->onAnalysisFinished(generation, found);
    else
        model->onAnalysisFailed(generation, failure);
}

void ChartEditorViewModel::onAnalysisProgress(quint64 generation, const QString &status)
{
    // A report may come just after the job returned; only the running analysis shows one.
    if (m_closed || generation != m_analysisGeneration || !m_sectionsAnalysis)
        return;
    setSectionsAnalysis(status);
}

void ChartEditorViewModel::onAnalysisFinished(quint64 generation, const QList<EngineSection> &found)
{
    if (m_closed || generation != m_analysisGeneration)
        return;
    setSectionsError(applySections(found));
    setSectionsAnalysis(std::nullopt);
}

void ChartEditorViewModel::onAnalysisFailed(quint64 generation, const QString &text)
{
    if (m_closed || generation != m_analysisGeneration)
        return;
    setSectionsAnalysis(std::nullopt);
    setSectionsError(text);
}

std::optional<QString> ChartEditorViewModel::applySections(const QList<EngineSection> &found)
{
    if (!m_document)
        return QStringLiteral("The chart is not open yet.");
    if (found.isEmpty())
        return QStringLiteral("No sections were heard in this audio.");
    std::vector<ResolvedChartBeat> candidates;
    std::copy_if(m_resolvedBeats.begin(), m_resolvedBeats.end(), std::back_inserter(candidates),
                 [](const ResolvedChartBeat &beat) { return beat.isDownbeat; });
    if (candidates.empty())
        candidates = m_resolvedBeats;
    if (candidates.empty())
        return QStringLiteral("This chart has no beat grid, so the sections cannot be anchored.");

    std::vector<ChartSection> made;
    for (const EngineSection &section : found) {
        // Candidates are in time order and only a strictly nearer one replaces, so ties keep the earlier.
        const ResolvedChartBeat *anchor = &candidates.front();
        for (const ResolvedChartBeat &beat : candidates) {
            if (std::abs(beat.time - section.start) < std::abs(anchor->time - section.start))
                anchor = &beat;
        }
        const bool taken = std::any_of(made.begin(), made.end(), [&](const ChartSection &s) {
            return s.measureID == anchor->measureID;
        });
        if (!taken)
            made.push_back(ChartSection{newUuid(), anchor->measureID, section.title});
    }
    mutate([&](ChartDocument &document) { document.sections = made; });
    return std::nullopt;
}

void ChartEditorViewModel::setSectionsAnalysis(const std::optional<QString> &status)
{
    if (m_sectionsAnalysis == status)
        return;
    m_sectionsAnalysis = status;
    emit sectionsAnalysisChanged();
}

void ChartEditorViewModel::setSectionsError(const std::optional<QString> &text)
{
    if (m_sectionsError == text)
        return;
    m_sectionsError = text;
    emit sectionsErrorChanged();
}

// Autosave and closing

void ChartEditorViewModel::scheduleSave()
{
    setSaveState({SaveState::Case::saving, {}});
    m_pendingSave = *m_document;
    m_saveLocation = ChartDocumentStore::documentURL(m_project);
    m_saveTimer.start(); // restarting drops the wait of the previous change
}

bool ChartEditorViewModel::writePendingSave()
{
    m_saveTimer.stop();
    if (!m_pendingSave)
        return true;
    try {
        ChartDocumentStore::save(*m_pendingSave, m_saveLocation);
    } catch (...) {
        // The copy stays pending, so closing tries again; the next change replaces it.
        setSaveState({SaveState::Case::failed, errorText(std::current_exception())});
        return false;
    }
    m_pendingSave.reset();
    setSaveState({SaveState::Case::saved, {}});
    return true;
}

bool ChartEditorViewModel::close()
{
    if (m_closed)
        return true;
    if (!writePendingSave())
        return false;
    m_closed = true;
    return true;
}

void ChartEditorViewModel::closeWithoutSaving()
{
    m_saveTimer.stop();
    m_pendingSave.reset();
    m_closed = true;
}

void ChartEditorViewModel::flushOnShutdown(const char *when)
{
    if (!m_pendingSave)
        return;
    if (!writePendingSave())
        qCWarning(chartEditorLog).noquote() << QStringLiteral("The chart could not be saved %1: %2")
                                                   .arg(QLatin1String(when), m_saveState.text);
}

void ChartEditorViewModel::setSaveState(SaveState state)
{
    if (m_saveState == state)
        return;
    m_saveState = std::move(state);
    emit saveStateChanged();
}

QString ChartEditorViewModel::saveStateText() const
{
    switch (m_saveState.state) {
    case SaveState::Case::saving:
        return QStringLiteral("saving");
    case SaveState::Case::saved:
        return QStringLiteral("saved");
    case SaveState::Case::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString ChartEditorViewModel::saveErrorMessage() const
{
    if (m_saveState.state != SaveState::Case::failed)
        return {};
    return QStringLiteral("The chart could not be saved: %1").arg(m_saveState.text);
}

QString ChartEditorViewModel::saveFailureAdvice() const
{
    if (m_saveState.state != SaveState::Case::failed)
        return {};
    const QString folder = QFileInfo(m_saveLocation.toLocalFile()).absolutePath();
    const QStorageInfo storage(QFileInfo(folder).exists() ? folder : QFileInfo(folder).absolutePath());
    return saveFailureAdvice(QDir::toNativeSeparators(folder),
                             storage.isValid() ? storage.bytesAvailable() : -1);
}

QString ChartEditorViewModel::saveFailureAdvice(const QString &folder, qint64 freeBytes)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable())
        return QStringLiteral("The folder “%1” cannot be written to. Check that it still exists and that "
                              "you may write to it (its permissions), then try again.")
            .arg(folder);
    // A chart file is a few hundred kilobytes at most; less than a mebibyte left is a full disk.
    if (freeBytes >= 0 && freeBytes < 1024 * 1024)
        return QStringLiteral("The disk that holds the folder “%1” is full. Free some space on it, then "
                              "try again.")
            .arg(folder);
    return QStringLiteral("Nothing could be written into the folder “%1”. Free some space on its disk, or "
                          "check that you may write to it (its permissions), then try again.")
        .arg(folder);
}

void ChartEditorViewModel::setErrorMessage(const QString &text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    emit errorMessageChanged();
}

// Derived values, announced only when they change

void ChartEditorViewModel::publishActiveBeat()
{
    const std::optional<ResolvedChartBeat> beat = activeBeat();
    const QString measure = beat ? uuidText(beat->measureID) : QString();
    const int index = beat ? static_cast<int>(beat->beatIndex) : -1;
    if (measure == m_published.activeMeasureID && index == m_published.activeBeatIndex)
        return;
    m_published.activeMeasureID = measure;
    m_published.activeBeatIndex = index;
    emit activeBeatChanged();
}

void ChartEditorViewModel::publishDerived()
{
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

// Chart PDF exports

namespace {

QCoro::Task<bool> readyResult(bool value)
{
    co_return value;
}

QCoro::Task<> readyTask()
{
    co_return;
}

} // namespace

void ChartEditorViewModel::setPDFWriter(PDFWriter writer)
{
    m_pdfWriter = writer ? std::move(writer) : PDFWriter(&ChartHTMLPDF::write);
}

void ChartEditorViewModel::setFilePanel(std::shared_ptr<FilePanel> panel)
{
    m_filePanel = std::move(panel);
}

bool ChartEditorViewModel::printInputs(ChartA4Layout &layout,
                                       ChartHTMLRenderer::SectionTitles &sections) const
{
    const std::optional<ChartDocument> sounding = soundingDocument();
    if (!sounding)
        return false;
    layout = ChartA4Layout::make(*sounding, heading(), a4PageSize);
    sections = sounding->sectionTitles();
    return true;
}

QString ChartEditorViewModel::proposedPDFName() const
{
    const QString title = m_document ? m_document->metadata.title : QString();
    // An empty title would propose a name that starts with a space.
    if (title.trimmed().isEmpty())
        return QStringLiteral("Chart.pdf");
    return ImportNames::fileComponent(title) + QStringLiteral(" Chart.pdf");
}

QString ChartEditorViewModel::projectPDFPath() const
{
    if (m_project.pdfURL && !m_project.pdfURL->isEmpty())
        return m_project.pdfURL->toLocalFile();
    const QString title = m_document ? m_document->metadata.title : QString();
    return ImportNames::childPath(m_project.folderURL.toLocalFile(),
                                  ImportNames::fileComponent(title) + QStringLiteral(".pdf"));
}

QCoro::Task<bool> ChartEditorViewModel::printPDF(QPointer<ChartEditorViewModel> model, PDFWriter writer,
                                                 ChartA4Layout layout,
                                                 ChartHTMLRenderer::SectionTitles sections, QString path,
                                                 QString target)
{
    // Only the guarded pointer is used after a wait: the print outlives a closed editor.
    try {
        co_await writer(std::move(layout), path, std::move(sections));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (!target.isEmpty())
            QFile::remove(path);
        if (model)
            model->setErrorMessage(text);
        co_return false;
    }
    if (target.isEmpty())
        co_return true;
    // rename(2) replaces an existing target in one step, so readers never see half a file.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(path);
        if (model)
            model->setErrorMessage(QStringLiteral("The chart PDF could not be put in place: %1").arg(reason));
        co_return false;
    }
    QFile::remove(path);
    co_return true;
}

QCoro::Task<> ChartEditorViewModel::runExport(QPointer<ChartEditorViewModel> model,
                                              std::shared_ptr<FilePanel> panel, QString proposedName)
{
    FilePanel::SaveRequest request;
    request.kind = FileKind::PDF;
    request.title = QStringLiteral("Save PDF");
    request.nameFilters = {QStringLiteral("PDF (*.pdf)")};
    request.proposedName = proposedName;
    request.defaultSuffix = QStringLiteral("pdf");
    const std::optional<QUrl> chosen = co_await panel->chooseSaveFile(request);
    if (!model || !chosen || !chosen->isLocalFile())
        co_return;
    ChartA4Layout layout = ChartA4Layout::empty();
    ChartHTMLRenderer::SectionTitles sections;
    if (!model->printInputs(layout, sections))
        co_return;
    co_await printPDF(model, model->m_pdfWriter, std::move(layout), std::move(sections),
                      chosen->toLocalFile(), QString());
}

QCoro::Task<> ChartEditorViewModel::exportPDF()
{
    if (!m_document || !m_filePanel)
        return readyTask();
    return runExport(QPointer<ChartEditorViewModel>(this), m_filePanel, proposedPDFName());
}

QCoro::Task<bool> ChartEditorViewModel::renderProjectPDF()
{
    ChartA4Layout layout = ChartA4Layout::empty();
    ChartHTMLRenderer::SectionTitles sections;
    if (!printInputs(layout, sections))
        return readyResult(false);
    QString target;
    try {
        target = projectPDFPath();
    } catch (...) {
        setErrorMessage(errorText(std::current_exception()));
        return readyResult(false);
    }
    const QFileInfo info(target);
    if (info.exists() && !info.isFile()) {
        setErrorMessage(
            QStringLiteral("The chart PDF could not be updated: \"%1\" is not a file.").arg(info.fileName()));
        return readyResult(false);
    }
    const QString hidden =
        QDir(info.absolutePath()).filePath(QStringLiteral(".%1.pdf").arg(uuidText(QUuid::createUuid())));
    return printPDF(QPointer<ChartEditorViewModel>(this), m_pdfWriter, std::move(layout), std::move(sections),
                    hidden, info.absoluteFilePath());
}

void ChartEditorViewModel::savePDF()
{
    exportPDF();
}

void ChartEditorViewModel::updateProjectPDF()
{
    renderProjectPDF();
}

void ChartEditorViewModel::transposeTo(int semitones)
{
    const int clamped = ChartEditorRules::clampedTranspose(semitones);
    if (m_document && !m_closed && clamped != transpose())
        setTranspose(clamped);
    if (m_player)
        m_player->setPitch(static_cast<float>(clamped));
}

} // namespace brisola
