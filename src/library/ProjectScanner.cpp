/*
 * Builds the library's BrizProject records from transcription folders on disk. scan lists the
 * root's direct entries, keeps the directories, passes each to project and sorts the records
 * newest first. project picks one file per role by its name alone, drops folders with none of the
 * content files, takes the title from the first of PDF, MusicXML, score, chords file and chart
 * document, and asks metadata for duration, tempo and key. Tempo comes from TempoFileReader, a SAX
 * handler that keeps a stack of Levels and records only a few keys; the key comes from the first
 * chord of the chords file, replaced by the score's key signature when the score has one.
 */
#include "library/ProjectScanner.h"

#include "chart/ChordsFile.h"
#include "chart/TempoFile.h"
#include "core/BoundedFile.h"
#include "core/SourceLimits.h"
#include "core/Utf8Text.h"
#include "library/LibraryError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace brisola {

namespace {

// Engine files are small; anything far larger is not one of them and is not read whole.
constexpr qint64 kKindFileLimit = 64 * 1024;

// Tempos outside this range come from broken beat lists or a "0/4" signature; the list shows
// no tempo rather than a nonsense one.
constexpr double kLowestTempo = 1.0;
constexpr double kHighestTempo = 1000.0;
// The start of a score that holds its first bar, and with it the key signature.
constexpr qint64 kScoreStartLimit = 256 * 1024;

// Joins without a doubled slash when the folder already ends in "/": "/" and "a" give "/a", not
// "//a".
QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// 60 / mean of the positive, finite intervals in list order, rounded half away from zero.
std::optional<double> averageTempo(const std::vector<double> &times)
{
    // Example: times 0, 0.5, 1.0, 1.0, 1.5 give intervals 0.5, 0.5, 0, 0.5; the zero is skipped,
    // so the mean is 0.5 s and the tempo 120. Fewer than two times, or no positive interval, gives
    // none.
    double sum = 0;
    int count = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double interval = times[i] - times[i - 1];
        if (interval > 0 && std::isfinite(interval)) {
            sum += interval;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    // A positive but vanishingly small mean can make 60 / mean infinite, hence the finiteness
    // check that follows.
    const double tempo = std::round(60.0 / (sum / count));
    if (!std::isfinite(tempo))
        return std::nullopt;
    return tempo;
}

// What read yields; each member is absent when its value could not be read or was out of range.
struct TempoReading {
    std::optional<double> duration;
    std::optional<std::int64_t> bpm;
};

// The few keys the listing needs from a tempo file, collected in one pass over its text without
// building the document (a library rescan reads every tempo file). The keys mean what TempoFile
// gives them on the parsed document: the payload is "initial" when that is an object, a repeated
// key keeps its last value, a list of times counts only when every element is an object, and a
// "t" only when it is a number.
class TempoFileReader {
public:
    // parse_error returns false, so malformed JSON makes sax_parse fail; a document whose top
    // value is not an object also gives none.
    std::optional<TempoReading> read(const QByteArray &bytes)
    {
        if (!nlohmann::json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), this) ||
            !m_topIsObject)
            return std::nullopt;
        const Owner &payload = m_initialIsObject ? m_initial : m_top;
        TempoReading reading;
        // The payload's duration wins; the top object's is the fallback. The first finite,
        // non-negative one is taken.
        for (const Owner *owner : {&payload, static_cast<const Owner *>(&m_top)}) {
            if (owner->duration && std::isfinite(*owner->duration) && *owner->duration >= 0) {
                reading.duration = owner->duration;
                break;
            }
        }
        // Beats give the tempo directly; only without them do downbeats count, as bars per minute
        // times beats per bar. Example: downbeats 2 s apart give 30, and 4 beats per bar make 120.
        std::optional<double> tempo = averageTempo(payload.beats.objectTimes());
        if (!tempo) {
            tempo = averageTempo(payload.downbeats.objectTimes());
            if (tempo)
                *tempo *= beatsPerBar(payload.signatures);
        }
        // The tempo is whole here (a rounded value, possibly times a whole bar count), so the cast
        // drops nothing; a bar count of zero or less lands below kLowestTempo and leaves bpm
        // empty.
        if (tempo && *tempo >= kLowestTempo && *tempo <= kHighestTempo)
            reading.bpm = static_cast<std::int64_t>(*tempo);
        return reading;
    }

    // The SAX interface of nlohmann::json.
    bool null() { return scalar(Kind::other); }
    // Booleans carry 1 or 0 because a "duration" accepts them as numbers; "t" refuses them by
    // kind.
    bool boolean(bool value) { return scalar(Kind::boolean, value ? 1.0 : 0.0); }
    bool number_integer(std::int64_t value) { return scalar(Kind::number, static_cast<double>(value)); }
    bool number_unsigned(std::uint64_t value) { return scalar(Kind::number, static_cast<double>(value)); }
    bool number_float(double value, const std::string &) { return scalar(Kind::number, value); }
    // The text pointer is only read during take, while the parser's string is still alive.
    bool string(std::string &value) { return scalar(Kind::text, 0, &value); }
    bool binary(nlohmann::json::binary_t &) { return scalar(Kind::other); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    // The key is stored on the innermost level, and the value that follows is judged by it; a
    // repeated key simply overwrites it.
    bool key(std::string &name)
    {
        m_levels.back().key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Returning false stops the parse at the first error, so no partial reading is used.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    enum class Kind { number, boolean, text, other };
    // What the container at a level is: ignored (contents skipped, but still pushed so closes stay
    // matched), the top object, the "initial" object, a time list array, or one object element of
    // such a list.
    enum class Frame { ignored, top, initial, list, element };

    // isArray is whether the key's value was an array; allObjects falls at the first non-object
    // element; count counts elements of every kind; times holds only elements whose "t" was a
    // number; firstSignature comes from element one.
    struct TimeList {
        bool isArray = false;
        bool allObjects = true;
        std::size_t count = 0;
        std::vector<double> times;
        std::optional<std::string> firstSignature;

        // A list with any non-object element, or a value that was no array, counts as having no
        // times at all.
        std::vector<double> objectTimes() const
        {
            return isArray && allObjects ? times : std::vector<double>{};
        }
    };
    struct Owner {
        std::optional<double> duration;
        TimeList beats, downbeats, signatures;
    };
    struct Level {
        Frame frame = Frame::ignored;
        TimeList *list = nullptr;
        std::string key;
        bool firstElement = false;
        std::optional<double> t;
        std::optional<std::string> signature;
    };

    // Four beats per bar unless the signature list is an array of objects with at least one
    // element whose first "signature" text has a first piece TempoFile reads as a whole number;
    // then that number.
    static double beatsPerBar(const TimeList &signatures)
    {
        if (!signatures.isArray || !signatures.allObjects || signatures.count == 0 ||
            !signatures.firstSignature)
            return 4;
        const auto pieces = TempoFile::signaturePieces(*signatures.firstSignature);
        if (pieces.empty())
            return 4;
        const std::optional<long long> count = TempoFile::wholeNumber(pieces.front());
        return count ? static_cast<double>(*count) : 4.0;
    }

    // Only these three keys hold time lists; any other key's container is ignored.
    TimeList *listNamed(Owner &owner, const std::string &key)
    {
        if (key == "beats")
            return &owner.beats;
        if (key == "downbeats")
            return &owner.downbeats;
        if (key == "time_signatures")
            return &owner.signatures;
        return nullptr;
    }

    // Takes the value that starts now (a scalar, or a container when `container`) in the current
    // level and returns the frame a container value opens.
    Frame take(Kind kind, double number, const std::string *text, bool container, bool object)
    {
        // No level yet means this value is the whole document; only an object is walked.
        if (m_levels.empty()) {
            m_topIsObject = object;
            return object ? Frame::top : Frame::ignored;
        }
        Level &level = m_levels.back();
        switch (level.frame) {
        case Frame::top:
        case Frame::initial: {
            Owner &owner = level.frame == Frame::top ? m_top : m_initial;
            // "initial" counts only as a key of the top object. Each occurrence resets m_initial,
            // so the last one wins; a non-object value makes the top object the payload again.
            if (level.frame == Frame::top && level.key == "initial") {
                m_initialIsObject = object;
                if (object) {
                    m_initial = Owner{};
                    return Frame::initial;
                }
                return Frame::ignored;
            }
            // A later "duration" overwrites an earlier one even when it is no number, in which
            // case it clears it.
            if (level.key == "duration") {
                owner.duration =
                    kind == Kind::number || kind == Kind::boolean ? std::optional(number) : std::nullopt;
                return Frame::ignored;
            }
            // The list is reset on every occurrence of its key, so the last one wins; a non-array
            // value leaves isArray false.
            if (TimeList *list = listNamed(owner, level.key)) {
                *list = TimeList{};
                list->isArray = container && !object;
                if (list->isArray) {
                    // Hands the list to open(), which stores it in the Level it pushes for the
                    // array.
                    m_openedList = list;
                    return Frame::list;
                }
            }
            return Frame::ignored;
        }
        // Every element counts; object elements open an element frame, any other value marks the
        // list as not all objects.
        case Frame::list:
            ++level.list->count;
            if (object) {
                m_openedList = level.list;
                return Frame::element;
            }
            level.list->allObjects = false;
            return Frame::ignored;
        // Only "t" and "signature" matter in an element; a value of the wrong kind clears what an
        // earlier same-named key set.
        case Frame::element:
            if (level.key == "t")
                level.t = kind == Kind::number ? std::optional(number) : std::nullopt;
            else if (level.key == "signature")
                level.signature = kind == Kind::text ? std::optional(*text) : std::nullopt;
            return Frame::ignored;
        // Values under ignored containers are dropped here, but their containers still push and
        // pop levels.
        case Frame::ignored:
            break;
        }
        return Frame::ignored;
    }

    bool scalar(Kind kind, double number = 0, const std::string *text = nullptr)
    {
        // A scalar opens nothing, so the frame take returns is discarded.
        take(kind, number, text, false, false);
        return true;
    }

    bool open(bool object)
    {
        // Cleared first so a container that opens no list cannot inherit a list pointer left by an
        // earlier one.
        m_openedList = nullptr;
        Level level;
        level.frame = take(Kind::other, 0, nullptr, true, object);
        level.list = m_openedList;
        // take has just counted this element, so a count of 1 marks the list's first element.
        if (level.frame == Frame::element)
            level.firstElement = level.list->count == 1;
        m_levels.push_back(std::move(level));
        return true;
    }

    bool close()
    {
        const Level &level = m_levels.back();
        // The element's "t" is added only when it closes, after all its keys are seen; the first
        // element's signature is copied even when absent, leaving firstSignature empty.
        if (level.frame == Frame::element) {
            if (level.t)
                level.list->times.push_back(*level.t);
            if (level.firstElement)
                level.list->firstSignature = level.signature;
        }
        m_levels.pop_back();
        return true;
    }

    std::vector<Level> m_levels;
    Owner m_top, m_initial;
    bool m_topIsObject = false;
    bool m_initialIsObject = false;
    TimeList *m_openedList = nullptr;
};

// Reads at most the configured tempo-file size; when readBoundedFile gives nothing, metadata
// leaves duration and tempo empty.
std::optional<TempoReading> readMetro(const QString &path)
{
    const std::optional<QByteArray> bytes = readBoundedFile(path, SourceLimits::current().tempoFileBytes);
    if (!bytes)
        return std::nullopt;
    return TempoFileReader().read(*bytes);
}

// A key is a root and a mode, never a chord quality: "D7" gives "D", "Bbm7b5" gives "Bbm". None
// for a symbol that does not start with a note name.
std::optional<QString> keyOfChord(QStringView chord)
{
    // Examples: "F#m7" keeps "F#" and sees "m" in "m7", giving "F#m"; "Cmaj7" gives "C" because
    // "maj" is not minor; "C-7" and "Cmin" give "Cm".
    if (chord.isEmpty() || chord[0] < u'A' || chord[0] > u'G')
        return std::nullopt;
    qsizetype end = 1;
    if (end < chord.size() && QStringView(u"#b♯♭").contains(chord[end]))
        ++end;
    const QStringView quality = chord.sliced(end);
    const bool minor = quality.startsWith(u"min") || quality.startsWith(u'-') ||
                       (quality.startsWith(u'm') && !quality.startsWith(u"maj"));
    return chord.first(end).toString() + (minor ? QStringLiteral("m") : QString());
}

// The key signature of the score's first KeySig as fifths (-7 ... 7). It sits in the first bar, so
// only the start of the score is read.
std::optional<int> scoreFifths(const QString &path)
{
    // Example: a KeySig holding "<concertKey>-3</concertKey>" gives -3. concertKey is tried before
    // accidental, and the first tag found decides: a value that is no number in -7…7 gives none
    // without trying the other tag.
    const std::optional<QByteArray> bytes = readFileStart(path, kScoreStartLimit);
    if (!bytes)
        return std::nullopt;
    const qsizetype start = bytes->indexOf("<KeySig>");
    const qsizetype end = start < 0 ? -1 : bytes->indexOf("</KeySig>", start);
    if (end < 0)
        return std::nullopt;
    const QByteArray signature = bytes->mid(start, end - start);
    for (const char *name : {"concertKey", "accidental"}) {
        const QByteArray open = QByteArray("<") + name + ">";
        const qsizetype at = signature.indexOf(open);
        if (at < 0)
            continue;
        const qsizetype close = signature.indexOf('<', at + open.size());
        bool ok = false;
        const int fifths = signature.mid(at + open.size(), close - at - open.size()).trimmed().toInt(&ok);
        if (ok && fifths >= -7 && fifths <= 7)
            return fifths;
        return std::nullopt;
    }
    return std::nullopt;
}

QString keyOfFifths(int fifths, bool minor)
{
    static const char *const majors[] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                         "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
    static const char *const minors[] = {"Ab", "Eb", "Bb", "F",  "C",  "G",  "D", "A",
                                         "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
    // fifths is within -7…7 (scoreFifths checks it), so the index is 0…14: -7 gives "Cb" or "Abm",
    // 0 "C" or "Am", 7 "C#" or "A#m".
    const auto index = static_cast<std::size_t>(fifths + 7);
    return minor ? QString::fromLatin1(minors[index]) + u'm' : QString::fromLatin1(majors[index]);
}

std::optional<QString> readKey(const QString &path)
{
    // The chart reader's own reading of the file, so both accept and refuse the same files.
    const std::optional<QString> text = ChordsFile::readText(path);
    if (!text)
        return std::nullopt;
    // The chart reader's line splitter, so both agree on every file (CR LF included).
    for (const QString &line : ChordsFile::splitLines(*text)) {
        const std::optional<ChordsFile::LinePieces> pieces = ChordsFile::splitLine(line);
        if (!pieces)
            continue;
        // The chord is the part after the first piece when there is one, else the first piece
        // itself.
        const QString chord = pieces->rest.value_or(pieces->first).trimmed();
        if (chord.isEmpty() || chord == u"No Chord")
            continue;
        // The first line with a chord decides, even when that chord yields no key; later lines are
        // not tried.
        return keyOfChord(chord);
    }
    return std::nullopt;
}

bool isOneOf(const QString &extension, std::initializer_list<const char16_t *> list)
{
    // The caller lowercases the extension, so only lowercase items are listed.
    return std::any_of(list.begin(), list.end(), [&](const char16_t *item) { return extension == item; });
}

} // namespace

QString ProjectScanner::standardRoot()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Brisola/Library"));
}

std::vector<BrizProject> ProjectScanner::scan(const std::optional<QString> &root) const
{
    // An empty path, given or default, is refused before anything touches the disk.
    const QString given = root.value_or(defaultRoot);
    if (given.isEmpty())
        throw LibraryError(QStringLiteral("The library folder has no location."));
    // Absolute and cleaned, so record ids (the folder paths) come out the same however the root
    // was written.
    const QString rootPath = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    QString reason;
    if (!LibraryFiles::makePath(rootPath, &reason))
        throw LibraryError(
            QStringLiteral("The library folder \"%1\" could not be created: %2").arg(rootPath, reason));
    const auto entries = LibraryFiles::list(rootPath, &reason);
    if (!entries)
        throw LibraryError(
            QStringLiteral("The library folder \"%1\" could not be read: %2").arg(rootPath, reason));

    std::vector<BrizProject> projects;
    for (const LibraryFiles::Entry &entry : *entries) {
        const QString folder = childPath(rootPath, entry.name);
        // Entries of unknown type are asked of the file system directly; any other type is
        // skipped.
        const bool isFolder =
            entry.type == LibraryFiles::EntryType::directory ||
            (entry.type == LibraryFiles::EntryType::unknown && LibraryFiles::isDirectory(folder));
        if (!isFolder)
            continue;
        // Folders that cannot be listed or hold no content file drop out silently.
        if (std::optional<BrizProject> record = project(folder))
            projects.push_back(std::move(*record));
    }
    // Stable, so records with equal dates keep the listing order.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const BrizProject &a, const BrizProject &b) { return a.created > b.created; });
    return projects;
}

std::optional<BrizProject> ProjectScanner::project(const QString &folder) const
{
    const auto entries = LibraryFiles::list(folder);
    if (!entries)
        return std::nullopt;

    // The any* slots hold fallbacks used only when no preferred file was found.
    std::optional<QString> pdf, anyPdf, mscx, anyMscx, musicXML, chords, metro, chartDocument, cover, audio;
    const auto take = [](std::optional<QString> &slot, const QString &name) {
        if (!slot)
            slot = name;
    };
    // Roles are told by name only, the first match in listing order winning.
    for (const LibraryFiles::Entry &entry : *entries) {
        const QString &name = entry.name;
        const QString extension = LibraryFiles::extension(name).toLower();
        const QString lower = name.toLower();
        // PDFs with the two excluded name prefixes are never the chart; one named with "Unbranded"
        // is used only when no other PDF is there.
        if (extension == u"pdf" && !name.startsWith(u".brisola-") && !name.startsWith(u"chart.edited")) {
            take(anyPdf, name);
            if (!name.contains(u"Unbranded"))
                take(pdf, name);
        }
        // chart.edited.mscx serves as the score only when no other score file is present.
        if (extension == u"mscx") {
            take(anyMscx, name);
            if (name != u"chart.edited.mscx")
                take(mscx, name);
        }
        if (extension == u"musicxml")
            take(musicXML, name);
        // Case-insensitive suffix match, so "Song_Chords.TXT" counts.
        if (lower.endsWith(u"chords.txt"))
            take(chords, name);
        if (lower.endsWith(u"metro.json"))
            take(metro, name);
        if (extension == u"brizchart")
            take(chartDocument, name);
        if (isOneOf(extension, {u"jpg", u"jpeg", u"png", u"webp"}))
            take(cover, name);
        if (isOneOf(extension, {u"wav", u"mp3", u"m4a", u"aif", u"aiff", u"caf", u"flac"}))
            take(audio, name);
    }
    if (!pdf)
        pdf = anyPdf;
    if (!mscx)
        mscx = anyMscx;
    // Cover and audio alone do not make a transcription; at least one content file must be
    // present.
    if (!pdf && !musicXML && !mscx && !chords && !metro && !chartDocument)
        return std::nullopt;

    const auto path = [&](const std::optional<QString> &name) -> std::optional<QString> {
        return name ? std::optional(childPath(folder, *name)) : std::nullopt;
    };
    const auto url = [&](const std::optional<QString> &name) -> std::optional<QUrl> {
        return name ? std::optional(QUrl::fromLocalFile(childPath(folder, *name))) : std::nullopt;
    };

    const ProjectMetadata meta = metadata(path(metro), path(chords), path(mscx));
    // The title source in order of preference; with none of them, the folder's own name is used.
    const std::optional<QString> titleSource = pdf        ? pdf
                                               : musicXML ? musicXML
                                               : mscx     ? mscx
                                               : chords   ? chords
                                                          : chartDocument;
    const QString sourceName = titleSource ? *titleSource : folder.section(u'/', -1);

    // Creation date first, then modification date, then the injected clock or the current UTC
    // time.
    const LibraryFiles::FolderDates dates = dateReader ? dateReader(folder) : LibraryFiles::dates(folder);
    QDateTime created;
    if (dates.created)
        created = *dates.created;
    else if (dates.modified)
        created = *dates.modified;
    else
        created = clock ? clock() : QDateTime::currentDateTimeUtc();

    BrizProject record;
    // The folder path is the record's id, which the list model keys rows by.
    record.id = folder;
    record.title = cleanTitle(LibraryFiles::removingExtension(sourceName));
    record.artist = artist();
    record.created = created;
    record.genre = kindLabel(folder);
    record.bpm = meta.bpm;
    record.key = meta.key;
    record.duration = meta.duration;
    record.coverURL = url(cover);
    record.audioURL = url(audio);
    record.folderURL = QUrl::fromLocalFile(folder);
    record.pdfURL = url(pdf);
    record.musicXMLURL = url(musicXML);
    record.mscxURL = url(mscx);
    record.chordsURL = url(chords);
    record.metroURL = url(metro);
    record.chartDocumentURL = url(chartDocument);
    return record;
}

ProjectMetadata ProjectScanner::metadata(const std::optional<QString> &metroPath,
                                         const std::optional<QString> &chordsPath,
                                         const std::optional<QString> &scorePath)
{
    // Starts at no duration, no tempo and key "--"; each part is only filled when its file reads.
    ProjectMetadata result;
    if (metroPath) {
        if (const std::optional<TempoReading> tempo = readMetro(*metroPath)) {
            result.duration = tempo->duration;
            result.bpm = tempo->bpm;
        }
    }
    if (chordsPath) {
        if (std::optional<QString> key = readKey(*chordsPath)) {
            const std::optional<int> fifths = scorePath ? scoreFifths(*scorePath) : std::nullopt;
            // Example: the first chord "Dm7" gives "Dm", and a score with fifths 2 turns it into
            // "Bm" (minor table index 9). Without a chord key the score is not consulted at all.
            result.key = fifths ? keyOfFifths(*fifths, key->endsWith(u'm')) : std::move(*key);
        }
    }
    return result;
}

QString ProjectScanner::cleanTitle(const QString &title)
{
    // Example: "01 - Song Unbranded" loses " Unbranded" and then the leading "01 - ", leaving
    // "Song". The decorations go wherever they appear; the track number only at the start.
    static const QRegularExpression trackNumber(QStringLiteral("^\\d+\\s*-\\s*"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = title;
    cleaned.remove(QStringLiteral("Brisola AI - "));
    cleaned.remove(QStringLiteral(" Branded"));
    cleaned.remove(QStringLiteral(" Unbranded"));
    cleaned.remove(trackNumber);
    // If every character was decoration, the original title is kept rather than an empty one.
    return cleaned.isEmpty() ? title : cleaned;
}

QString ProjectScanner::kindLabel(const QString &folder)
{
    const QString fallback = QStringLiteral("Chart");
    const std::optional<QByteArray> bytes =
        readBoundedFile(childPath(folder, QStringLiteral(".brisola-kind")), kKindFileLimit);
    if (!bytes)
        return fallback;
    const std::optional<QString> text = decodeUtf8(*bytes);
    if (!text)
        return fallback;
    const QString label = text->trimmed();
    return label.isEmpty() ? fallback : label;
}

} // namespace brisola
