/*
 * Builds the reader screen's test projects on disk and publishes them through a project store that
 * scans the root's Library folder. makeProject creates a numbered song folder and, as the options
 * ask, writes into it a score PDF (crowded, custom or default notation, optionally encrypted), a
 * beat-ticking WAV, a chart whose beats fall every half second, and a sections file. After each
 * project it hands the whole project list to the store again. The audio ticks and the chart beats
 * share the same half-second spacing.
 */
#include "ReaderScreenFixture.h"

#include "CrowdedStavesFixture.h"
#include "NotationFixtures.h"
#include "ReaderViewFixtures.h"
#include "TestAudio.h"

#include "chart/ChartDocumentStore.h"
#include "core/UuidText.h"
#include "library/ProjectScanner.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace brisola::test {

namespace {

constexpr int kRate = 48000;
// Each system holds two bars, and a page holds up to four systems.
constexpr int barsPerSystem = 2;
constexpr int systemsPerPage = 4;

bool writeNotationScore(const QString &path, int bars)
{
    std::vector<std::vector<NotationSystem>> pages;
    // One system is drawn for every two bars, so an odd count rounds up. For example, bars = 3
    // draws systems for bars 0 and 2, each with two bars.
    for (int bar = 0; bar < bars; bar += barsPerSystem) {
        const int system = (bar / barsPerSystem) % systemsPerPage;
        // A new page starts every fourth system. With 10 bars, five systems are drawn: four on
        // page 0 and one on page 1.
        if (system == 0)
            pages.emplace_back();
        // System bottoms step down by 150 per system: 700, 550, 400 and 250.
        NotationSystem s{700.0 - system * 150.0, 60, 540, {300, 540}, {}};
        // Four glyphs sit before the barline at 300 and four after it, so each bar's glyph count
        // matches the chart's four beats per bar.
        for (double x : {100.0, 150.0, 200.0, 250.0, 340.0, 390.0, 440.0, 490.0})
            s.glyphs.push_back({x, 0xE0A4});
        pages.back().push_back(s);
    }
    return writeNotationPdf(path, pages);
}

// A soft tone with a short tick on every beat, so a listener hears where the beats are.
std::vector<float> beatTrack(double seconds)
{
    std::vector<float> samples = sine(kRate, 1, seconds, 220, 0.05f);
    // At 48000 samples per second, one beat lasts 24000 samples. This matches the chart beats made
    // at 0.5 × (bar × 4 + beat) seconds.
    const auto beat = static_cast<std::size_t>(0.5 * kRate);
    for (std::size_t start = 0; start < samples.size(); start += beat)
        for (std::size_t i = 0; i < 600 && start + i < samples.size(); ++i)
            samples[start + i] += 0.3f * static_cast<float>(std::sin(i * 0.25) * std::exp(-double(i) / 150));
    return samples;
}

} // namespace

// The store scans root/Library, which is the folder makeProject writes into.
ReaderScreenFixture::ReaderScreenFixture(const QString &root, AudioOutputFactory::Kind kind, QObject *parent)
    : QObject(parent), m_root(root),
      m_store(std::make_unique<ProjectStore>(ProjectScanner{root + QStringLiteral("/Library")}, nullptr)),
      m_factory(std::make_unique<AudioOutputFactory>(kind))
{}

ReaderScreenFixture::~ReaderScreenFixture() = default;

int ReaderScreenFixture::readWaitMs()
{
    return test::readWaitMs();
}

void ReaderScreenFixture::lockWithPassword(const QString &pdf)
{
    QPDF source;
    source.processFile(QFile::encodeName(pdf).constData());
    const QString locked = pdf + QStringLiteral(".locked");
    QPDFWriter writer(source, QFile::encodeName(locked).constData());
    // The file is written with R6 encryption under a user password that the reader must ask for.
    writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                     true);
    // The encrypted copy is written beside the source, and only then replaces it, because the
    // source file is still open for reading.
    writer.write();
    QFile::remove(pdf);
    QFile::rename(locked, pdf);
}

QString ReaderScreenFixture::makeProject(const QVariantMap &options)
{
    // m_made is incremented first, so folders and titles start at Song 1 and never repeat within
    // one fixture.
    const QString folder = m_root + QStringLiteral("/Library/Song %1").arg(++m_made);
    QDir().mkpath(folder);
    BrizProject p;
    p.id = folder;
    p.title = QStringLiteral("Song %1").arg(m_made);
    p.artist = QStringLiteral("The Fixtures");
    p.folderURL = QUrl::fromLocalFile(folder);
    const int bars = options.value(QStringLiteral("bars"), 8).toInt();

    if (options.value(QStringLiteral("pdf")).toBool()) {
        const QString pdf = folder + QStringLiteral("/score.pdf");
        const int crowded = options.value(QStringLiteral("crowded"), 0).toInt();
        // A crowded count takes precedence, then the installed score writer, then the default
        // two-bars-per-system score.
        const bool written = crowded > 0     ? writeCrowdedStaves(pdf, crowded)
                             : m_scoreWriter ? m_scoreWriter(pdf, bars)
                                             : writeNotationScore(pdf, bars);
        if (!written)
            qWarning("The score could not be written.");
        // Locking runs after writing, so it can encrypt any of the three kinds of score.
        if (options.value(QStringLiteral("locked")).toBool())
            lockWithPassword(pdf);
        p.pdfURL = QUrl::fromLocalFile(pdf);
    }
    // A length of zero or less writes no audio and leaves the audio fields unset.
    const double seconds = options.value(QStringLiteral("audio"), 0).toDouble();
    if (seconds > 0) {
        const QString audio = folder + QStringLiteral("/song.wav");
        if (!writeWav(audio, kRate, 1, beatTrack(seconds)))
            qWarning("The audio could not be written.");
        p.audioURL = QUrl::fromLocalFile(audio);
        p.duration = seconds;
    }
    if (options.value(QStringLiteral("mscx")).toBool())
        p.mscxURL = QUrl::fromLocalFile(folder + QStringLiteral("/score.mscx"));
    if (options.value(QStringLiteral("chart")).toBool()) {
        ChartDocument document;
        document.metadata.title = p.title;
        document.metadata.createdAt = document.metadata.updatedAt = QDateTime::currentDateTimeUtc();
        // The chart gets four beats per measure, 0.5 s apart, flagging each measure's first beat.
        // Bar 1's third beat, for example, sits at 0.5 × (4 + 2) = 3 s.
        document.sync.source = ChartSyncMap::Source::detectedBeats;
        for (int bar = 0; bar < bars; ++bar) {
            ChartMeasure measure;
            measure.number = bar + 1;
            for (int beat = 0; beat < 4; ++beat)
                document.sync.beats.push_back(
                    {newUuid(), measure.id, beat, 0.5 * (bar * 4 + beat), beat == 0});
            document.measures.push_back(measure);
        }
        p.chartDocumentURL = QUrl::fromLocalFile(folder + QStringLiteral("/chart.brizchart"));
        ChartDocumentStore::save(document, *p.chartDocumentURL);
    }
    const QVariantList sections = options.value(QStringLiteral("sections")).toList();
    if (!sections.isEmpty()) {
        // Written as text so that a page index beyond what a double holds exactly stays exact.
        QStringList items;
        for (const QVariant &v : sections) {
            const QVariantMap s = v.toMap();
            // The three-argument arg fills %1 to %3. Each following single arg fills the lowest
            // placeholder left, %4 to %7. The title is JSON-escaped by wrapping it in an array and
            // stripping the brackets, so ["A"] leaves "A" with its quotes. The page is pasted as
            // given, unquoted. Bounds default to 72, 680, 56 and 24.
            items << QStringLiteral(R"({"id":"%1","title":%2,"page":%3,"bounds":[[%4,%5],[%6,%7]]})")
                         .arg(uuidText(newUuid()),
                              QString::fromUtf8(
                                  QJsonDocument(QJsonArray{s.value(QStringLiteral("title")).toString()})
                                      .toJson(QJsonDocument::Compact))
                                  .mid(1)
                                  .chopped(1),
                              s.value(QStringLiteral("page")).toString())
                         .arg(s.value(QStringLiteral("x"), 72).toDouble())
                         .arg(s.value(QStringLiteral("y"), 680).toDouble())
                         .arg(s.value(QStringLiteral("width"), 56).toDouble())
                         .arg(s.value(QStringLiteral("height"), 24).toDouble());
        }
        QFile file(folder + QStringLiteral("/sections.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write((QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8());
    }
    m_projects.push_back(p);
    // The store is given the complete list each time, not only the new project.
    m_store->setProjects(m_projects);
    return p.id;
}

} // namespace brisola::test
