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

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// 60 / mean of the positive, finite intervals in list order, rounded half away from zero.
std::optional<double> averageTempo(const std::vector<double> &times)
{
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
    const double tempo = std::round(60.0 / (sum / count));
    if (!std::isfinite(tempo))
        return std::nullopt;
    return tempo;
}

double beatsPerBar(const nlohmann::json &payload)
{
    const nlohmann::json *signatures = TempoFile::member(&payload, "time_signatures");
    if (!signatures || !signatures->is_array() || signatures->empty())
        return 4;
    if (!std::all_of(signatures->begin(), signatures->end(),
                     [](const auto &item) { return item.is_object(); }))
        return 4;
    const nlohmann::json *signature = TempoFile::member(&signatures->front(), "signature");
    if (!signature || !signature->is_string())
        return 4;
    const auto pieces = TempoFile::signaturePieces(signature->get_ref<const std::string &>());
    if (pieces.empty())
        return 4;
    const std::optional<long long> count = TempoFile::wholeNumber(pieces.front());
    return count ? static_cast<double>(*count) : 4.0;
}

struct TempoReading {
    std::optional<double> duration;
    std::optional<std::int64_t> bpm;
};

std::optional<TempoReading> readMetro(const QString &path)
{
    const std::optional<QByteArray> bytes = readBoundedFile(path, SourceLimits::current().tempoFileBytes);
    if (!bytes)
        return std::nullopt;
    nlohmann::json top;
    try {
        top = TempoFile::parse(*bytes);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    if (!top.is_object())
        return std::nullopt;
    const nlohmann::json &payload = TempoFile::payload(top);
    TempoReading reading;
    reading.duration = TempoFile::duration(top, false);
    std::optional<double> tempo = averageTempo(TempoFile::objectTimes(TempoFile::member(&payload, "beats")));
    if (!tempo) {
        tempo = averageTempo(TempoFile::objectTimes(TempoFile::member(&payload, "downbeats")));
        if (tempo)
            *tempo *= beatsPerBar(payload);
    }
    if (tempo && *tempo >= kLowestTempo && *tempo <= kHighestTempo)
        reading.bpm = static_cast<std::int64_t>(*tempo);
    return reading;
}

// A key is a root and a mode, never a chord quality: "D7" gives "D", "Bbm7b5" gives "Bbm". None
// for a symbol that does not start with a note name.
std::optional<QString> keyOfChord(QStringView chord)
{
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
        const QString chord = pieces->rest.value_or(pieces->first).trimmed();
        if (chord.isEmpty() || chord == u"No Chord")
            continue;
        return keyOfChord(chord);
    }
    return std::nullopt;
}

bool isOneOf(const QString &extension, std::initializer_list<const char16_t *> list)
{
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
    const QString given = root.value_or(defaultRoot);
    if (given.isEmpty())
        throw LibraryError(QStringLiteral("The library folder has no location."));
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
        const bool isFolder =
            entry.type == LibraryFiles::EntryType::directory ||
            (entry.type == LibraryFiles::EntryType::unknown && LibraryFiles::isDirectory(folder));
        if (!isFolder)
            continue;
        if (std::optional<BrizProject> record = project(folder))
            projects.push_back(std::move(*record));
    }
    std::stable_sort(projects.begin(), projects.end(),
                     [](const BrizProject &a, const BrizProject &b) { return a.created > b.created; });
    return projects;
}

std::optional<BrizProject> ProjectScanner::project(const QString &folder) const
{
    const auto entries = LibraryFiles::list(folder);
    if (!entries)
        return std::nullopt;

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
        if (extension == u"pdf" && !name.startsWith(u".brisola-") && !name.startsWith(u"chart.edited")) {
            take(anyPdf, name);
            if (!name.contains(u"Unbranded"))
                take(pdf, name);
        }
        if (extension == u"mscx") {
            take(anyMscx, name);
            if (name != u"chart.edited.mscx")
                take(mscx, name);
        }
        if (extension == u"musicxml")
            take(musicXML, name);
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
    if (!pdf && !musicXML && !mscx && !chords && !metro && !chartDocument)
        return std::nullopt;

    const auto path = [&](const std::optional<QString> &name) -> std::optional<QString> {
        return name ? std::optional(childPath(folder, *name)) : std::nullopt;
    };
    const auto url = [&](const std::optional<QString> &name) -> std::optional<QUrl> {
        return name ? std::optional(QUrl::fromLocalFile(childPath(folder, *name))) : std::nullopt;
    };

    const ProjectMetadata meta = metadata(path(metro), path(chords), path(mscx));
    const std::optional<QString> titleSource = pdf        ? pdf
                                               : musicXML ? musicXML
                                               : mscx     ? mscx
                                               : chords   ? chords
                                                          : chartDocument;
    const QString sourceName = titleSource ? *titleSource : folder.section(u'/', -1);

    const LibraryFiles::FolderDates dates = dateReader ? dateReader(folder) : LibraryFiles::dates(folder);
    QDateTime created;
    if (dates.created)
        created = *dates.created;
    else if (dates.modified)
        created = *dates.modified;
    else
        created = clock ? clock() : QDateTime::currentDateTimeUtc();

    BrizProject record;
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
            result.key = fifths ? keyOfFifths(*fifths, key->endsWith(u'm')) : std::move(*key);
        }
    }
    return result;
}

QString ProjectScanner::cleanTitle(const QString &title)
{
    static const QRegularExpression trackNumber(QStringLiteral("^\\d+\\s*-\\s*"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = title;
    cleaned.remove(QStringLiteral("Brisola AI - "));
    cleaned.remove(QStringLiteral(" Branded"));
    cleaned.remove(QStringLiteral(" Unbranded"));
    cleaned.remove(trackNumber);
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
