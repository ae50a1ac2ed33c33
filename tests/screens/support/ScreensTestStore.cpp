/*
 * Sets up a ProjectStore over a temporary folder whose engine is a FakeEngineService, prepared so
 * an import has output to read. The constructor writes a rendered sheet (PDF, score, chords and
 * beats) under engine-out and points the engine's sheet at those four files. It also writes the
 * audio file and plugs in import services that measure any file as 42 seconds, write a small PDF
 * for the chart and brand nothing. The store takes ownership of the engine while m_engine keeps a
 * raw pointer to it, so failNext, hold and report script later jobs through that pointer for as
 * long as the store lives.
 */
#include "ScreensTestStore.h"

#include "FakeEngineService.h"
#include "library/LibraryError.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>

namespace brisola::test {

namespace {

// Parent folders are made first, so any path under the temporary folder can be written in one
// call; a file that fails to open is skipped silently.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Every path measures 42 seconds, the same duration the engine's metro.json gives.
QCoro::Task<std::optional<double>> measured(QString)
{
    co_return 42.0;
}

QCoro::Task<void> printChart(BrizProject record)
{
    // Writes the chart at the record's pdfURL, which must be set, since the optional is
    // dereferenced without a check.
    write(record.pdfURL->toLocalFile(), "%PDF-1.4 chart");
    co_return;
}

} // namespace

// m_engine is created in the initialiser list so the body can fill its sheet before handing it to
// the store.
ScreensTestStore::ScreensTestStore(QObject *parent) : QObject(parent), m_engine(new FakeEngineService)
{
    const QString out = m_dir.filePath(QStringLiteral("engine-out"));
    write(out + QStringLiteral("/render.pdf"), "%PDF-1.4 engine");
    write(out + QStringLiteral("/render.mscx"), "<museScore/>");
    write(out + QStringLiteral("/chords.txt"), "0.0 F\n2.0 C\n");
    write(out + QStringLiteral("/metro.json"), R"({"duration":42.0,"beats":[{"t":0},{"t":0.5}]})");
    write(audioPath(), "RIFF fake audio");
    // The sheet's four paths are the files written just above, so any job the engine finishes
    // points at files that exist.
    m_engine->sheet = {out + QStringLiteral("/render.pdf"), out + QStringLiteral("/render.mscx"),
                       out + QStringLiteral("/chords.txt"), out + QStringLiteral("/metro.json")};

    ProjectStore::Options options;
    options.documentsFolder = documents();
    options.projectFoldersPath = m_dir.filePath(QStringLiteral("folders.json"));
    ImportServices services;
    services.measureDuration = measured;
    services.writeProjectPDF = printChart;
    services.brandScore = [](const QString &, const QString &, std::optional<int>) {};
    options.importServices = services;
    m_store = std::make_unique<ProjectStore>(ProjectScanner{libraryRoot()},
                                             std::unique_ptr<EngineService>(m_engine), options);
    // CppOwnership keeps QML from deleting the store it reads through the store property; m_store
    // stays its only owner.
    QQmlEngine::setObjectOwnership(m_store.get(), QQmlEngine::CppOwnership);
}

ScreensTestStore::~ScreensTestStore() = default;

QString ScreensTestStore::documents() const
{
    return m_dir.filePath(QStringLiteral("Documents"));
}

QString ScreensTestStore::libraryRoot() const
{
    return m_dir.filePath(QStringLiteral("Library"));
}

QString ScreensTestStore::audioPath() const
{
    return m_dir.filePath(QStringLiteral("Music/Blue Bossa.wav"));
}

int ScreensTestStore::engineCalls() const
{
    return m_engine->calls;
}

void ScreensTestStore::addTranscription(const QString &name)
{
    write(QDir(libraryRoot()).filePath(name + QLatin1Char('/') + name + QStringLiteral(".pdf")), "%PDF-1.4");
}

void ScreensTestStore::failNext(const QString &text)
{
    // Replaces any error set earlier; only the latest text is kept.
    m_engine->error = std::make_exception_ptr(LibraryError(text));
}

void ScreensTestStore::hold(bool on)
{
    m_engine->hold = on;
}

void ScreensTestStore::report(double fraction, int step, const QString &status)
{
    EngineProgress progress;
    progress.fraction = fraction;
    progress.step = step;
    progress.status = status;
    // Reports pile up in call order, so several calls script several steps of one job.
    m_engine->reports.push_back(progress);
}

} // namespace brisola::test
