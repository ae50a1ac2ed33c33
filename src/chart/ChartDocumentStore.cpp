#include "chart/ChartDocumentStore.h"
#include "core/LogCategories.h"

#include "core/AtomicFile.h"
#include "core/SourceLimits.h"

#include "chart/BeatGridBuilder.h"
#include "chart/ChartDocumentCodec.h"
#include "chart/ChartDocumentError.h"
#include "chart/ChartFileError.h"
#include "chart/ChartSizeError.h"
#include "chart/ChordTimeline.h"
#include "chart/MSCXChartCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace brisola::ChartDocumentStore {

namespace {

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    if (const QString reason = writeFileAtomically(path, bytes); !reason.isEmpty())
        throw ChartFileError(path, reason);
}

// An unreadable main file (damaged, or written by a newer version) is kept under a name of its
// own instead of being overwritten or rotated over the good backup. Returns that name.
QString moveAside(const QString &path)
{
    QString target = path + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(target) && n <= 1000; ++n)
        target = path + QStringLiteral(".damaged-%1").arg(n);
    // The name itself moves, a link included, never what it points at.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        throw ChartFileError(path, QString::fromStdString(std::generic_category().message(errno)));
    return target;
}

// The bytes of the chart files this process last wrote or read whole and well, by path. A file
// that still holds them needs no decoding to be known readable: decoding is most of an autosave's
// cost, and a comparison is far cheaper than any digest. The arrays are shared with the caller's,
// not copied.
class KnownGoodFiles {
public:
    void remember(const QString &path, const QByteArray &bytes)
    {
        const QMutexLocker lock(&m_mutex);
        // A few charts are open in a session; the bound only keeps memory small if a caller
        // saves to many locations.
        if (m_files.size() >= 8 && !m_files.contains(path))
            m_files.clear();
        m_files.insert(path, bytes);
    }
    bool matches(const QString &path, const QByteArray &bytes) const
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_files.constFind(path);
        return found != m_files.cend() && *found == bytes;
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_files;
};

KnownGoodFiles &knownGoodFiles()
{
    static KnownGoodFiles files;
    return files;
}

// Before a save: the file as it was becomes the backup when it still reads; a temporary sibling
// renamed over the backup means a failed copy never destroys the old backup. Returns where an
// unreadable file was moved, so that a failed write can put it back.
std::optional<QString> keepPrevious(const QString &path)
{
    QByteArray current;
    bool readable = true;
    try {
        current = readWholeFile(path, kFileLimit);
        if (!knownGoodFiles().matches(path, current))
            decode(current);
    } catch (const std::exception &) {
        readable = false;
    }
    if (readable) {
        writeAtomically(backupPath(path), current);
        return std::nullopt;
    }
    return moveAside(path);
}

ChartDocument newDocument(const BrizProject &project)
{
    ChartDocument document;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    document.metadata.title = project.title;
    document.metadata.artist = project.artist;
    document.metadata.createdAt = now;
    document.metadata.updatedAt = now;
    return document;
}

std::optional<std::int64_t> peekVersion(const QByteArray &bytes)
{
    const nlohmann::json json =
        nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto version = json.find("version");
    if (version == json.end())
        return std::nullopt;
    if (version->is_number_unsigned()) {
        const auto value = version->get<std::uint64_t>();
        return static_cast<std::int64_t>(std::min<std::uint64_t>(
            value, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    }
    if (version->is_number_integer())
        return version->get<std::int64_t>();
    // A number too large for 64 bits (or written with an exponent) arrives as a floating-point
    // one; it still names a version.
    if (version->is_number_float()) {
        const double value = version->get<double>();
        constexpr auto largest = static_cast<double>(std::numeric_limits<std::int64_t>::max());
        if (std::isfinite(value) && value >= 1)
            return value >= largest ? std::numeric_limits<std::int64_t>::max()
                                    : static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

// A source past its cap is refused as a whole, before anything is read or built: a chart made
// without it would silently lack its beats, chords or score.
void refuseOversized(const std::optional<QUrl> &source, qint64 limit)
{
    if (!source)
        return;
    const QFileInfo info(source->toLocalFile());
    if (info.isFile() && info.size() > limit)
        throw ChartSizeError(info.fileName(), limit);
}

} // namespace

void checkSize(const ChartDocument &document)
{
    const SourceLimits &limits = SourceLimits::current();
    ChartSizeError::check(ChartSizeError::Part::bars, document.measures.size(), limits.chartBars);
    ChartSizeError::check(ChartSizeError::Part::beats, document.sync.beats.size(), limits.chartBeats);
    for (const ChartMeasure &measure : document.measures)
        ChartSizeError::check(ChartSizeError::Part::chordsInBar, measure.chords.size(), limits.chordsPerBar);
}

QUrl documentURL(const BrizProject &project)
{
    if (project.chartDocumentURL)
        return *project.chartDocumentURL;
    return QUrl::fromLocalFile(
        QDir(project.folderURL.toLocalFile()).filePath(QStringLiteral("chart.brizchart")));
}

QString backupPath(const QString &path)
{
    return path + QStringLiteral(".bak");
}

DetectedBeatGrid fallbackGrid()
{
    DetectedBeatGrid grid;
    grid.source = ChartSyncMap::Source::synthesizedBPM;
    grid.measures.push_back({0.0, 2.0, {0.0, 0.5, 1.0, 1.5}, 4, 4});
    return grid;
}

ChartDocument decode(const QByteArray &bytes)
{
    // A newer file may differ in more than its version; say so rather than report a missing key.
    if (const std::optional<std::int64_t> version = peekVersion(bytes);
        version && *version > ChartDocument::currentVersion)
        throw ChartDocumentError::unsupportedVersion(*version);
    ChartDocument document = ChartDocumentCodec::decode(bytes);
    if (document.version > ChartDocument::currentVersion)
        throw ChartDocumentError::unsupportedVersion(document.version);
    return document;
}

ChartDocument load(const QUrl &location)
{
    const QString path = location.toLocalFile();
    try {
        const QByteArray bytes = readWholeFile(path, kFileLimit);
        ChartDocument document = decode(bytes);
        knownGoodFiles().remember(path, bytes);
        return document;
    } catch (const std::exception &) {
        const QString backup = backupPath(path);
        if (!QFileInfo::exists(backup))
            throw;
        qCCritical(chartDocumentLog, "Recovering chart document from backup");
        return decode(readWholeFile(backup, kFileLimit));
    }
}

void save(const ChartDocument &document, const QUrl &location)
{
    const QString path = location.toLocalFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw ChartFileError(folder, QStringLiteral("The folder could not be created."));

    checkSize(document);
    ChartDocument copy = document;
    copy.metadata.updatedAt = QDateTime::currentDateTimeUtc();
    // Encoded before any file is touched, so a document that cannot be written leaves both files as they
    // were.
    const QByteArray bytes = ChartDocumentCodec::encode(copy);

    // A chart file that is a link could lead anywhere, another project's chart included: it is
    // set aside like a damaged file and a plain file takes its place.
    const QFileInfo existing(path);
    const std::optional<QString> setAside = existing.isSymLink() ? moveAside(path)
                                            : existing.exists()  ? keepPrevious(path)
                                                                 : std::optional<QString>();
    try {
        writeAtomically(path, bytes);
        knownGoodFiles().remember(path, bytes);
    } catch (const ChartFileError &) {
        // Without a chart file the next open would build a fresh chart instead of recovering the
        // backup; the unreadable file goes back so that the backup stays the way back.
        if (setAside)
            ::rename(QFile::encodeName(*setAside).constData(), QFile::encodeName(path).constData());
        throw;
    }
    qCDebug(chartDocumentLog, "Chart document saved");
}

bool migrateLyrics(ChartDocument &document, const BrizProject &project)
{
    if (document.version > 1)
        return false;
    document.version = ChartDocument::currentVersion;
    if (!project.mscxURL)
        return true;
    ChartDocument score;
    try {
        score = MSCXChartCodec::read(*project.mscxURL, QString(), QString());
    } catch (const std::exception &) {
        return true;
    }

    QHash<std::int64_t, std::vector<ChartAnnotation>> lyrics;
    for (std::size_t o = 0; o < score.measures.size(); ++o) {
        const ChartMeasure &measure = score.measures[o];
        std::vector<ChartAnnotation> syllables;
        for (const ChartAnnotation &annotation : measure.annotations) {
            if (annotation.kind == ChartAnnotation::Kind::smallText)
                syllables.push_back(annotation);
        }
        lyrics.insert(measure.sourceIndex.value_or(static_cast<std::int64_t>(o)), std::move(syllables));
    }

    for (ChartMeasure &measure : document.measures) {
        if (!measure.sourceIndex)
            continue;
        const auto found = lyrics.constFind(*measure.sourceIndex);
        if (found == lyrics.constEnd() || found->empty())
            continue;
        const bool hasLyric = std::any_of(measure.annotations.begin(), measure.annotations.end(),
                                          [](const ChartAnnotation &annotation) {
                                              return annotation.kind == ChartAnnotation::Kind::smallText;
                                          });
        if (hasLyric)
            continue;
        measure.annotations.insert(measure.annotations.end(), found->begin(), found->end());
    }
    return true;
}

std::optional<ChartDocument> loadOrCreate(const BrizProject &project)
{
    const QUrl location = documentURL(project);
    if (QFileInfo::exists(location.toLocalFile())) {
        ChartDocument document = load(location);
        if (migrateLyrics(document, project)) {
            try {
                save(document, location);
            } catch (const std::exception &) {
                // The migrated document is still good to use; the next save writes it.
            }
        }
        return document;
    }

    if (!project.mscxURL && !project.chordsURL && !project.metroURL)
        return std::nullopt;

    const SourceLimits &limits = SourceLimits::current();
    refuseOversized(project.mscxURL, limits.scoreFileBytes);
    refuseOversized(project.metroURL, limits.tempoFileBytes);
    refuseOversized(project.chordsURL, limits.chordsFileBytes);

    ChartDocument document = newDocument(project);
    if (project.mscxURL) {
        try {
            document = MSCXChartCodec::read(*project.mscxURL, project.title, project.artist);
        } catch (const ChartSizeError &) {
            throw;
        } catch (const std::exception &error) {
            qCCritical(chartDocumentLog, "MSCX import failed: %s", error.what());
            document.sourceMSCXFilename = QFileInfo(project.mscxURL->toLocalFile()).fileName();
        }
    }

    DetectedBeatGrid grid;
    try {
        grid = BeatGridBuilder::load(project.metroURL, project.bpm, project.duration);
    } catch (const ChartSizeError &) {
        throw;
    } catch (const std::exception &error) {
        qCCritical(chartDocumentLog, "Tempo import failed: %s", error.what());
        grid = BeatGridBuilder::load(std::nullopt, project.bpm, project.duration);
    }
    document.sync = BeatGridBuilder::apply(grid, document.measures, project.bpm);

    if (document.measures.empty() && project.chordsURL) {
        ChartMeasure bar;
        bar.number = 1;
        document.measures = {bar};
        document.sync = BeatGridBuilder::apply(fallbackGrid(), document.measures, project.bpm);
    }

    if (project.chordsURL) {
        const bool hasChords =
            std::any_of(document.measures.begin(), document.measures.end(),
                        [](const ChartMeasure &measure) { return !measure.chords.empty(); });
        if (!hasChords)
            ChordTimeline::apply(*project.chordsURL, document);
    }

    document.metadata.updatedAt = QDateTime::currentDateTimeUtc();
    save(document, location);
    return document;
}

} // namespace brisola::ChartDocumentStore
