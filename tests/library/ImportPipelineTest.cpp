/*
 * Tests the whole import flow through ProjectStore. A draft is built from chosen audio, refused
 * starts are checked, and a full transcription runs on a fake engine. The results are then
 * checked: files copied into a per-title library folder and the save place, the listed record, and
 * the engine requests for sections and stems. The ImportTest fixture wires each store to a
 * TestHome, a fake engine, a fake file panel and ImportServices lambdas that write what they
 * receive into fixture fields. Tests steer failures through those fields and the engine's hold and
 * error settings. They drive a store either with runTask or with settleInto plus waitUntil, when
 * they must act while the engine is held.
 */
#include "library/ImportNames.h"
#include "library/LibraryError.h"
#include "library/ProjectStore.h"

#include "engine/EngineError.h"

#include "LibraryTestSupport.h"
#include "LogCapture.h"
#include "TestHome.h"
#include "TestLoop.h"

#include <QSignalSpy>
#include <QTimeZone>

using namespace brisola;
using namespace brisola::test;

namespace {

// The two PDF contents differ, so a test can tell whether a file holds the engine's rendering or
// the chart printed by the writer.
const QByteArray kEnginePDF = "%PDF-1.4 engine rendering";
const QByteArray kChartPDF = "%PDF-1.4 chart printed by the application";

// This is declared ahead because makeStore's duration lambda calls it before its definition
// further down.
QCoro::Task<std::optional<double>> later(std::optional<double> value);

class ImportTest : public ::testing::Test {
public:
    // TestHome supplies the data home the library root lies under, and the home path for
    // documents, engine output and audio.
    TestHome home;
    QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    QString engineOut = QDir(home.path()).filePath(QStringLiteral("engine-out"));
    QString audio = QDir(home.path()).filePath(QStringLiteral("music/Blue Bossa.wav"));
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

    // This points at the fake owned by the most recent store; makeStore resets it, so it is valid
    // only while that store lives.
    FakeEngineService *engine = nullptr;
    // The panel is shared with each store; tests set its answer and read how many times it was
    // shown.
    std::shared_ptr<FakeFilePanel> panel = std::make_shared<FakeFilePanel>();
    // This is what the duration probe reports once it resumes; nullopt makes the audio
    // unmeasurable.
    std::optional<double> measured = 187.5;
    std::vector<BrizProject> printed; // records handed to the chart PDF writer
    std::exception_ptr printFailure;  // thrown by the writer instead of printing
    // When set, this runs inside the chart writer before it writes, so a test can act in the
    // middle of an import.
    std::function<void()> whilePrinting;
    struct Branding {
        QString path, title;
        std::optional<int> bpm;
    };
    std::vector<Branding> branded;
    // When true, the branding service throws after recording its call.
    bool brandingFails = false;

    void SetUp() override
    {
        // The fake engine returns paths into engineOut, so every file fullSheet names must exist
        // before any import.
        writeFile(audio, "RIFF fake audio");
        writeFile(engineOut + QStringLiteral("/render.pdf"), kEnginePDF);
        writeFile(engineOut + QStringLiteral("/render.mscx"), "<museScore/>");
        writeFile(engineOut + QStringLiteral("/chords.txt"), "0.0 F\n2.0 C\n");
        // The tempo file's duration of 200.25 and its beats half a second apart are what the
        // records later show as 200.25 seconds and 60 / 0.5 = 120 bpm.
        writeFile(engineOut + QStringLiteral("/metro.json"),
                  R"({"duration":200.25,"beats":[{"t":0},{"t":0.5},{"t":1.0}]})");
    }

    RenderedSheet fullSheet() const
    {
        // Fields are in order: PDF, score, chords, tempo.
        return {engineOut + QStringLiteral("/render.pdf"), engineOut + QStringLiteral("/render.mscx"),
                engineOut + QStringLiteral("/chords.txt"), engineOut + QStringLiteral("/metro.json")};
    }

    std::unique_ptr<ProjectStore> makeStore()
    {
        auto fake = std::make_unique<FakeEngineService>();
        // Only the raw pointer is kept; ownership moves to the store at the end of the function.
        engine = fake.get();
        engine->sheet = fullSheet();
        ProjectStore::Options options;
        options.clock = [this] { return clock; };
        options.documentsFolder = documents;
        options.filePanel = panel;
        ImportServices services;
        // measured is read when the probe is called and passed by value into the free coroutine,
        // so later changes to the field do not reach a probe that is already running.
        services.measureDuration = [this](QString) { return later(measured); };
        services.writeProjectPDF = [this](BrizProject record) -> QCoro::Task<void> {
            printed.push_back(record);
            if (whilePrinting)
                whilePrinting();
            if (printFailure)
                std::rethrow_exception(printFailure);
            // The writer overwrites the project folder's PDF with kChartPDF, which is why the
            // project PDF and the save-place copy end up different.
            writeFile(record.pdfURL->toLocalFile(), kChartPDF);
            co_return;
        };
        services.brandScore = [this](const QString &path, const QString &title, std::optional<int> bpm) {
            branded.push_back({path, title, bpm});
            if (brandingFails)
                throw std::runtime_error("no staff");
        };
        options.importServices = services;
        // root is read here, so a test that moves the library root must do so before building the
        // store.
        return std::make_unique<ProjectStore>(ProjectScanner{root}, std::move(fake), options);
    }

    // A store with audio chosen and the default save place prepared.
    std::unique_ptr<ProjectStore> readyStore(const QString &chartName = QStringLiteral("Blue Bossa"))
    {
        auto store = makeStore();
        store->acceptAudio(QUrl::fromLocalFile(audio));
        store->setChartName(chartName);
        // This fixes the save place under Documents/Brisola from the chart name just set; calling
        // it first would use an empty name.
        store->prepareDefaultSaveTarget();
        return store;
    }

    static bool transcribe(ProjectStore &store)
    {
        // The outcome must have finished; a missing value (an error) counts as a failed import.
        TaskOutcome<bool> outcome = runTask(store.transcribe());
        EXPECT_TRUE(outcome.finished);
        return outcome.value.value_or(false);
    }

    QString saveDefault(const QString &name) const
    {
        return QDir(documents).filePath(QStringLiteral("Brisola/") + name);
    }
};

// A value one timer tick later, as from a worker thread. A free coroutine: a coroutine lambda would
// read its captures from a lambda object that may be gone when it resumes.
QCoro::Task<std::optional<double>> later(std::optional<double> value)
{
    // Resuming only after a timer tick means a test that reads the duration right after
    // acceptAudio sees the default first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return value;
}

// Every value a property took, in order.
template <class T> struct Recorder {
    // values holds the getter's result at each emission, in signal order, so unchanged values that
    // emit no signal are never recorded.
    std::vector<T> values;
    QMetaObject::Connection connection;
    template <class Getter, class Signal> Recorder(ProjectStore *store, Signal signal, Getter getter)
    {
        // The getter is called after the signal, so each entry is the property's value right after
        // that change.
        connection =
            QObject::connect(store, signal, [this, store, getter] { values.push_back((store->*getter)()); });
    }
    // Disconnecting stops the lambda, which captures this, from running after the recorder is
    // gone; recorders are declared after the store and so are destroyed first.
    ~Recorder() { QObject::disconnect(connection); }
};

} // namespace

// Draft

TEST_F(ImportTest, acceptedAudioFillsTheDraftAndMeasuresItsDuration)
{
    auto store = makeStore();
    // A save place chosen earlier must be cleared when new audio is accepted.
    store->setSavePDFURL(QUrl::fromLocalFile(QStringLiteral("/tmp/old.pdf")));
    store->setSelectedKind(SheetKind::nashville);
    // The leading spaces and long name show that the chart name is trimmed, stripped of its
    // extension and cut to 25 characters ("A very long title of a so"), while the status keeps the
    // raw file name.
    const QString file =
        QDir(home.path()).filePath(QStringLiteral("  A very long title of a song that goes on.MP3"));
    store->acceptAudio(QUrl::fromLocalFile(file));

    EXPECT_EQ(store->importedAudioURL(), QUrl::fromLocalFile(file));
    // 90 is the default, shown until the one-tick probe resumes with 187.5.
    EXPECT_EQ(store->importedAudioDurationSeconds(), 90.0); // measured in the background
    EXPECT_EQ(store->chartName(), QStringLiteral("A very long title of a so"));
    EXPECT_TRUE(store->savePDFURL().isEmpty());
    EXPECT_EQ(store->status(), QStringLiteral("Audio ready:   A very long title of a song that goes on.MP3"));
    EXPECT_EQ(store->selectedKind(), SheetKind::nashville);
    EXPECT_TRUE(waitUntil([&] { return store->importedAudioDurationSeconds() == 187.5; }));
}

TEST_F(ImportTest, pickedAudioGoesThroughTheSameAcceptance)
{
    auto store = makeStore();
    // The panel has no answer yet, so the pick is cancelled and the draft stays empty.
    store->pickAudio(); // cancelled
    EXPECT_TRUE(store->importedAudioURL().isEmpty());
    panel->answer = QUrl::fromLocalFile(audio);
    store->pickAudio();
    EXPECT_EQ(panel->shown, 2);
    EXPECT_EQ(store->importedAudioURL(), QUrl::fromLocalFile(audio));
    // A picked file sets the chart name from its base name, as accepted audio does.
    EXPECT_EQ(store->chartName(), QStringLiteral("Blue Bossa"));
}

TEST_F(ImportTest, unsupportedAudioLeavesTheDraftAsItWas)
{
    auto store = makeStore();
    store->acceptAudio(QUrl::fromLocalFile(audio));
    store->setChartName(QStringLiteral("Edited"));
    // An unsupported extension changes only the status; the earlier audio and the edited chart
    // name survive.
    store->acceptAudio(QUrl::fromLocalFile(QStringLiteral("/music/song.flac")));

    EXPECT_EQ(store->status(), QStringLiteral("Unsupported format. Use WAV, MP3 or M4A."));
    EXPECT_EQ(store->importedAudioURL(), QUrl::fromLocalFile(audio));
    EXPECT_EQ(store->chartName(), QStringLiteral("Edited"));
}

TEST_F(ImportTest, unmeasurableAudioKeepsTheDefaultDuration)
{
    measured = std::nullopt;
    auto store = makeStore();
    // A duration set by hand is replaced by the default on acceptance, and the failed probe keeps
    // that default.
    store->setImportedAudioDurationSeconds(12);
    store->acceptAudio(QUrl::fromLocalFile(audio));
    // Twenty milliseconds leave the one-millisecond probe time to resume before the check.
    QTest::qWait(20);
    EXPECT_EQ(store->importedAudioDurationSeconds(), 90.0);
}

TEST_F(ImportTest, resetEmptiesTheDraftButKeepsTheChoices)
{
    auto store = readyStore();
    store->setSelectedKind(SheetKind::vocal);
    store->setDetectBassChords(false);
    store->setUploadProgress(0.7);
    store->setProgressStep(3);
    store->setIsUploading(true);
    // Reset clears the audio, save place, name, duration and progress state, but keeps the kind
    // and bass-chord choice.
    store->resetImportDraft();

    EXPECT_TRUE(store->importedAudioURL().isEmpty());
    EXPECT_TRUE(store->savePDFURL().isEmpty());
    EXPECT_TRUE(store->chartName().isEmpty());
    EXPECT_EQ(store->importedAudioDurationSeconds(), 90.0);
    EXPECT_EQ(store->uploadProgress(), 0.0);
    EXPECT_EQ(store->progressStep(), 0);
    EXPECT_FALSE(store->isUploading());
    EXPECT_EQ(store->status(), QStringLiteral("Ready to import audio"));
    EXPECT_EQ(store->selectedKind(), SheetKind::vocal);
    EXPECT_FALSE(store->detectBassChords());
}

TEST_F(ImportTest, defaultSavePlaceIsASafeFileInTheBrisolaDocumentsFolder)
{
    const struct {
        QString chartName;
        QString file;
    } cases[] = {
        {QString(), QStringLiteral("Chart.pdf")},
        {QStringLiteral("Blue Bossa"), QStringLiteral("Blue Bossa.pdf")},
        {QStringLiteral("../../.ssh/AC/DC"), QStringLiteral("-..-.ssh-AC-DC.pdf")},
    };
    for (const auto &c : cases) {
        auto store = makeStore();
        store->setChartName(c.chartName);
        store->prepareDefaultSaveTarget();
        EXPECT_EQ(store->savePDFURL(), QUrl::fromLocalFile(saveDefault(c.file))) << c.chartName.toStdString();
        // Once set, it stays.
        store->setChartName(QStringLiteral("Other"));
        // A save place that is already set is kept even though the chart name has changed.
        store->prepareDefaultSaveTarget();
        EXPECT_EQ(store->savePDFURL(), QUrl::fromLocalFile(saveDefault(c.file)));
    }
    // Preparing the save place also creates the Brisola folder.
    EXPECT_TRUE(QFileInfo(QDir(documents).filePath(QStringLiteral("Brisola"))).isDir());
}

TEST_F(ImportTest, defaultSavePlaceThatCannotBeCreatedThrowsAndStaysEmpty)
{
    // A regular file named Brisola stops the folder from being created.
    writeFile(QDir(documents).filePath(QStringLiteral("Brisola")), "a file in the way");
    auto store = makeStore();
    EXPECT_THROW(store->prepareDefaultSaveTarget(), LibraryError);
    EXPECT_TRUE(store->savePDFURL().isEmpty());

    // The wizard's action shows the error and starts nothing.
    QSignalSpy finished(store.get(), &ProjectStore::transcriptionFinished);
    store->acceptAudio(QUrl::fromLocalFile(audio));
    store->startTranscription();
    // startTranscription reports through transcriptionFinished rather than a return value; a
    // single false emission is expected.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(store->status().startsWith(QStringLiteral("Could not create the folder")));
    // The failure happens before rendering, so the engine is never called.
    EXPECT_EQ(engine->calls, 0);
}

// Refused starts

TEST_F(ImportTest, refusedStartsChangeOnlyTheirStatus)
{
    const struct {
        const char *name;
        std::function<void(ProjectStore &)> prepare;
        QString status;
    } cases[] = {
        {"drum kind", [](ProjectStore &s) { s.setSelectedKind(SheetKind::drums); },
         QStringLiteral("This feature is coming soon")},
        {"no audio", [](ProjectStore &s) { s.setImportedAudioURL(QUrl()); },
         QStringLiteral("Select an audio file first")},
        {"no save place", [](ProjectStore &s) { s.setSavePDFURL(QUrl()); },
         QStringLiteral("Choose where to save the chart")},
    };
    for (const auto &c : cases) {
        // Each case starts from a store that is ready in every other way, so only the one broken
        // condition can cause the refusal.
        auto store = readyStore();
        c.prepare(*store);
        EXPECT_FALSE(transcribe(*store)) << c.name;
        EXPECT_EQ(store->status(), c.status) << c.name;
        EXPECT_FALSE(store->isProcessing()) << c.name;
        EXPECT_EQ(store->uploadProgress(), 0.0) << c.name;
        // Only the drum kind raises the coming-soon notice; the other refusals set just their
        // status.
        EXPECT_EQ(store->showComingSoonNotice(), std::string(c.name) == "drum kind") << c.name;
        EXPECT_EQ(engine->calls, 0) << c.name;
    }
}

// A finished import

TEST_F(ImportTest, importCreatesTheTranscriptionFolderAndPutsItFirst)
{
    auto store = readyStore();
    BrizProject older;
    older.id = QStringLiteral("/elsewhere/older");
    older.title = QStringLiteral("Older");
    // An existing project shows that the new one is inserted in front rather than replacing the
    // list.
    store->setProjects({older});
    store->setSelectedKind(SheetKind::vocal);
    store->setDetectBassChords(false);

    ASSERT_TRUE(transcribe(*store));

    const QString folder = QDir(root).filePath(QStringLiteral("blue-bossa"));
    const auto in = [&](const char *name) { return QDir(folder).filePath(QString::fromUtf8(name)); };
    ASSERT_EQ(engine->renders.size(), 1u);
    EXPECT_EQ(engine->renders[0].audioPath, audio);
    EXPECT_EQ(engine->renders[0].title, QStringLiteral("Blue Bossa"));
    // The vocal kind is sent to the engine as the sheet type "vocal", and the bass-chord switch is
    // passed on off.
    EXPECT_EQ(engine->renders[0].sheetType, QStringLiteral("vocal"));
    EXPECT_FALSE(engine->renders[0].bassChords);

    EXPECT_EQ(readAll(in("Blue Bossa.pdf")), kChartPDF);
    EXPECT_EQ(readAll(in("Blue Bossa.mscx")), "<museScore/>");
    // The hidden kind file stores the genre title in the project folder.
    EXPECT_EQ(readAll(in(".brisola-kind")), "Vocal Chart");
    EXPECT_EQ(readAll(in("Blue Bossa.wav")), "RIFF fake audio");
    EXPECT_EQ(readAll(in("Blue Bossa Chords.txt")), "0.0 F\n2.0 C\n");
    EXPECT_TRUE(QFileInfo::exists(in("Blue Bossa Metro.json")));
    // The copy at the save place is the engine's rendering, not the chart PDF.
    EXPECT_EQ(readAll(saveDefault(QStringLiteral("Blue Bossa.pdf"))), kEnginePDF);
    // No temporary copies are left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 6);

    // The key is computed by the scanner from the copied files, so the expected record takes it
    // from there rather than restating it.
    const ProjectMetadata metadata =
        ProjectScanner::metadata(in("Blue Bossa Metro.json"), in("Blue Bossa Chords.txt"));
    BrizProject expected;
    expected.id = folder;
    expected.title = QStringLiteral("Blue Bossa");
    expected.artist = QStringLiteral("Local");
    expected.created = clock;
    expected.genre = QStringLiteral("Vocal Chart");
    expected.bpm = 120;
    expected.key = metadata.key;
    // The tempo file's duration wins over the measured 187.5.
    expected.duration = 200.25;
    expected.audioURL = QUrl::fromLocalFile(in("Blue Bossa.wav"));
    expected.folderURL = QUrl::fromLocalFile(folder);
    expected.pdfURL = QUrl::fromLocalFile(in("Blue Bossa.pdf"));
    expected.mscxURL = QUrl::fromLocalFile(in("Blue Bossa.mscx"));
    expected.chordsURL = QUrl::fromLocalFile(in("Blue Bossa Chords.txt"));
    expected.metroURL = QUrl::fromLocalFile(in("Blue Bossa Metro.json"));
    ASSERT_EQ(store->projects().size(), 2u);
    EXPECT_EQ(store->projects().front(), expected);
    EXPECT_EQ(store->projects().back().title, QStringLiteral("Older"));
    ASSERT_EQ(printed.size(), 1u);
    // The chart writer receives exactly the record that is listed.
    EXPECT_EQ(printed[0], expected);
    ASSERT_EQ(branded.size(), 1u);
    EXPECT_EQ(branded[0].path, in("Blue Bossa.mscx"));
    EXPECT_EQ(branded[0].title, QStringLiteral("Blue Bossa"));
    // Branding runs on the copied score with the bpm from the tempo file.
    EXPECT_EQ(branded[0].bpm, 120);

    EXPECT_EQ(store->selectedID(), folder);
    // The new project is selected and queued to open in the reader.
    EXPECT_EQ(store->pendingReaderProjectID(), folder);
    EXPECT_EQ(store->status(), QStringLiteral("Your chart is ready"));
    EXPECT_EQ(store->uploadProgress(), 1.0);
    EXPECT_EQ(store->progressStep(), 0);
    EXPECT_FALSE(store->isProcessing());
    EXPECT_FALSE(store->isUploading());
}

TEST_F(ImportTest, sheetTypeFollowsTheKind)
{
    const std::pair<SheetKind, const char *> cases[] = {
        {SheetKind::velora, "lead"}, {SheetKind::vocal, "vocal"}, {SheetKind::nashville, "nashville"}};
    for (const auto &[kind, type] : cases) {
        auto store = readyStore();
        store->setSelectedKind(kind);
        ASSERT_TRUE(transcribe(*store));
        EXPECT_EQ(engine->renders.at(0).sheetType, QString::fromUtf8(type));
        // The record's genre is the kind's title in each case.
        EXPECT_EQ(store->projects().front().genre, kind.title());
    }
}

TEST_F(ImportTest, progressAndStatusFollowTheStepsAndNeverGoBack)
{
    auto store = readyStore();
    // Upload counts and the engine's own stages interleave, as they arrive from the client.
    engine->reports = {{0.02, QStringLiteral("Preparing your audio"), 0},
                       {0.1, QStringLiteral("Uploading your audio"), 1},
                       {0.0, QStringLiteral("Uploading"), 1},
                       {0.15, QStringLiteral("Uploading your audio"), 1},
                       {0.2, QStringLiteral("Reading your audio"), 2},
                       {0.15, QStringLiteral("Uploading your audio"), 1},
                       {0.6, QStringLiteral("Finding the chords"), 4},
                       {0.5, QStringLiteral("Reading the beat"), 3}};
    Recorder<QString> statuses(store.get(), &ProjectStore::statusChanged, &ProjectStore::status);
    Recorder<double> progress(store.get(), &ProjectStore::uploadProgressChanged,
                              &ProjectStore::uploadProgress);
    Recorder<int> steps(store.get(), &ProjectStore::progressStepChanged, &ProjectStore::progressStep);
    Recorder<bool> uploading(store.get(), &ProjectStore::isUploadingChanged, &ProjectStore::isUploading);

    // A report that would lower the progress or step leaves status, progress and step unchanged.
    // Examples are the 0.0 "Uploading", the second 0.15 after 0.2, and 0.5 "Reading the beat"
    // after 0.6. The recorders only see real changes.
    ASSERT_TRUE(transcribe(*store));

    EXPECT_EQ(statuses.values,
              (std::vector<QString>{"Preparing your audio", "Uploading your audio", "Reading your audio",
                                    "Finding the chords", "Saving your chart", "Adding the final details",
                                    "Your chart is ready"}));
    EXPECT_EQ(progress.values, (std::vector<double>{0.01, 0.1, 0.15, 0.2, 0.6, 0.96, 1.0}));
    // 1 for preparing, each later stage, 5 for saving, 0 at the end.
    EXPECT_EQ(steps.values, (std::vector<int>{1, 2, 4, 5, 0}));
    // Uploading turns on when the import starts and off once rendering has finished.
    EXPECT_EQ(uploading.values, (std::vector<bool>{true, false}));
}

TEST_F(ImportTest, engineFailureKeepsTheProgressAndShowsTheEngineText)
{
    auto store = readyStore();
    // The engine reports progress before failing, so the test can check that this progress
    // survives the failure.
    engine->reports = {{0.4, QStringLiteral("Uploading your audio"), 1}};
    engine->error =
        std::make_exception_ptr(EngineError::renderFailed(QStringLiteral("The chart could not be made")));

    EXPECT_FALSE(transcribe(*store));

    EXPECT_EQ(store->status(), QStringLiteral("The chart could not be made"));
    // Progress stays at its last reported value instead of being reset.
    EXPECT_EQ(store->uploadProgress(), 0.4);
    EXPECT_EQ(store->progressStep(), 0);
    EXPECT_FALSE(store->isProcessing());
    EXPECT_FALSE(store->isUploading());
    EXPECT_TRUE(store->projects().empty());
    // No library folder exists after an engine failure, so the folder is only created after
    // rendering.
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("blue-bossa"))));
}

TEST_F(ImportTest, savingFailuresAbortAndKeepWhatWasCreated)
{
    const struct {
        const char *name;
        std::function<void(ImportTest &, ProjectStore &)> breakIt;
        const char *statusStart;
        bool folderKept;
    } cases[] = {
        {"missing score",
         [](ImportTest &t, ProjectStore &) {
             // Only the score path points at a missing file, so the failure comes from copying
             // into an already created folder.
             t.engine->sheet.mscx = t.engineOut + QStringLiteral("/gone.mscx");
         },
         "Could not copy", true},
        {"save place under a file",
         [](ImportTest &t, ProjectStore &s) {
             writeFile(t.home.path() + QStringLiteral("/blocker"), "x");
             // The save place lies under a regular file, so its folder cannot be created; the
             // project folder already exists by then.
             s.setSavePDFURL(QUrl::fromLocalFile(t.home.path() + QStringLiteral("/blocker/copy.pdf")));
         },
         "Could not create the folder", true},
        {"library root under a file", [](ImportTest &t, ProjectStore &) { writeFile(t.root, "x"); },
         "Could not create the folder", false},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root before the store is built, because makeStore reads root.
        root = QDir(home.path()).filePath(QStringLiteral("case-%1/Library").arg(++run));
        auto store = readyStore();
        c.breakIt(*this, *store);
        EXPECT_FALSE(transcribe(*store));
        EXPECT_TRUE(store->status().startsWith(QString::fromUtf8(c.statusStart)))
            << store->status().toStdString();
        // 0.96 shows that each failure happened during saving, after rendering had finished.
        EXPECT_EQ(store->uploadProgress(), 0.96);
        EXPECT_FALSE(store->isProcessing());
        EXPECT_TRUE(store->projects().empty());
        EXPECT_EQ(QFileInfo(QDir(root).filePath(QStringLiteral("blue-bossa"))).isDir(), c.folderKept);
        // The chart writer is never reached when saving aborts.
        EXPECT_TRUE(printed.empty());
    }
}

TEST_F(ImportTest, failedCopyLeavesTheUsersFileAtTheSavePlace)
{
    writeFile(saveDefault(QStringLiteral("Blue Bossa.pdf")), "the user's own file");
    auto store = readyStore();
    // A source that cannot be read fails the copy before anything replaces the target.
    engine->sheet.pdf = engineOut + QStringLiteral("/gone.pdf");
    EXPECT_FALSE(transcribe(*store));
    EXPECT_EQ(readAll(saveDefault(QStringLiteral("Blue Bossa.pdf"))), "the user's own file");
}

TEST_F(ImportTest, failingChartPDFWriterStillFinishesWithTheEnginePDF)
{
    // The writer throws before writing, so the project PDF stays the engine's rendering.
    printFailure = std::make_exception_ptr(std::runtime_error("Could not create the chart PDF."));
    auto store = readyStore();
    LogCapture log("com.brisola.mac.Library");
    ASSERT_TRUE(transcribe(*store));
    EXPECT_EQ(store->status(), QStringLiteral("Your chart is ready"));
    // Passed over, but not without a trace.
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().front().contains(QStringLiteral("Could not create the chart PDF.")));
    EXPECT_EQ(readAll(QDir(root).filePath(QStringLiteral("blue-bossa/Blue Bossa.pdf"))), kEnginePDF);
}

TEST_F(ImportTest, valueAddingStepsFailQuietly)
{
    // No chords or tempo file, an audio copy that fails (the source is gone by then), and a
    // branding that throws.
    brandingFails = true;
    auto store = readyStore();
    LogCapture log("com.brisola.mac.Library");
    // With no chords or tempo file, the record has no bpm or key and falls back to the measured
    // duration.
    engine->sheet.chords.reset();
    engine->sheet.metro.reset();
    // The held engine keeps the render waiting, so the source audio can be deleted before the
    // audio copy runs.
    engine->hold = true;
    TaskOutcome<bool> outcome;
    auto settling = settleInto(store->transcribe(), &outcome);
    ASSERT_TRUE(waitUntil([&] { return engine->renders.size() == 1; }));
    // Removing the source now makes the audio copy fail after rendering, when the import is
    // otherwise fine.
    QFile::remove(audio);
    engine->hold = false;
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }));
    ASSERT_TRUE(outcome.value.value_or(false));

    const BrizProject &record = store->projects().front();
    EXPECT_FALSE(record.audioURL);
    EXPECT_FALSE(record.chordsURL);
    EXPECT_FALSE(record.metroURL);
    EXPECT_FALSE(record.bpm);
    // "--" is the key recorded when no chords file was copied.
    EXPECT_EQ(record.key, QStringLiteral("--"));
    EXPECT_EQ(record.duration, 187.5); // the measured duration
    ASSERT_EQ(branded.size(), 1u);
    // Branding still runs without a bpm and its failure is only logged.
    EXPECT_FALSE(branded[0].bpm);
    EXPECT_TRUE(log.messages().join(u'\n').contains(QStringLiteral("Branding the score failed: no staff")));
}

TEST_F(ImportTest, repeatedTitlesGetNumberedFolders)
{
    for (const char *expected : {"blue-bossa", "blue-bossa-2", "blue-bossa-3"}) {
        // Each new store uses the same root, so each repeat of the title takes the next free
        // number.
        auto store = readyStore();
        ASSERT_TRUE(transcribe(*store));
        EXPECT_EQ(store->projects().front().id, QDir(root).filePath(QString::fromUtf8(expected)));
    }
}

TEST_F(ImportTest, titlesThatLookLikePathsStayInTheirFolder)
{
    auto store = readyStore(QStringLiteral("../../AC/DC"));
    ASSERT_TRUE(transcribe(*store));
    // The folder slug drops the dots and separators, while the file names keep a flattened form of
    // the title.
    const QString folder = QDir(root).filePath(QStringLiteral("ac-dc"));
    EXPECT_EQ(store->projects().front().title, QStringLiteral("../../AC/DC"));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("-..-AC-DC.pdf"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("-..-AC-DC Chords.txt"))));
    EXPECT_EQ(branded.at(0).title, QStringLiteral("../../AC/DC"));
    // Only the one project folder appears under the root, so nothing escaped it.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ac-dc"});
}

TEST_F(ImportTest, aVeryLongChartNameStillGivesAFolderAndFiles)
{
    // The name is 120 + 1 + 180 = 301 characters, longer than one folder name may be.
    const QString name = QString(120, u'x') + u' ' + QString(180, u'y');
    for (const char *suffix : {"", "-2"}) {
        auto store = readyStore(name);
        ASSERT_TRUE(transcribe(*store)) << store->status().toStdString();
        const BrizProject &record = store->projects().front();
        EXPECT_EQ(record.title, name);
        EXPECT_EQ(record.id, QDir(root).filePath(ImportNames::slug(name) + QString::fromUtf8(suffix)));
        // The folder name is shortened to at most 255 UTF-8 bytes, the usual file-name limit.
        EXPECT_LE(QFileInfo(record.id).fileName().toUtf8().size(), 255);
        EXPECT_TRUE(QFileInfo::exists(record.pdfURL->toLocalFile()));
        EXPECT_TRUE(record.chordsURL.has_value());
    }
}

TEST_F(ImportTest, theImportedRecordHasTheIdTheNextScanGivesIt)
{
    // Project folders name transcriptions by id, so the inserted record must match the rescan.
    const QString clean = root;
    // The root is written with ".." and a trailing slash; the id must still come out in the clean
    // form the scanner produces.
    root = clean + QStringLiteral("/../Library/");
    auto store = readyStore();
    ASSERT_TRUE(transcribe(*store));
    const QString id = store->projects().front().id;
    EXPECT_EQ(id.toStdString(), QDir(clean).filePath(QStringLiteral("blue-bossa")).toStdString());
    // After a reload the single project keeps the same id, so the import and the scan agree.
    store->reload();
    ASSERT_EQ(store->projects().size(), 1u);
    EXPECT_EQ(store->projects().front().id.toStdString(), id.toStdString());
}

TEST_F(ImportTest, aReloadWhileTheChartPrintsDoesNotListTheNewTranscriptionTwice)
{
    auto store = readyStore();
    ProjectStore *live = store.get();
    whilePrinting = [live] { live->reload(); }; // the folder already holds its PDF and score
    ASSERT_TRUE(transcribe(*store));
    ASSERT_EQ(store->projects().size(), 1u);
    // The kept entry is the import's own record, recognised by its artist and the fixture clock,
    // not one rebuilt by the scan.
    EXPECT_EQ(store->projects().front().artist, QStringLiteral("Local"));
    EXPECT_EQ(store->projects().front().created, clock); // the import's own record
    EXPECT_EQ(store->filteredProjects().size(), 1u);
}

TEST_F(ImportTest, blankChartNameKeepsItsTitleAndEmptyNameUsesTheFileName)
{
    auto blank = readyStore(QStringLiteral("   "));
    ASSERT_TRUE(transcribe(*blank));
    EXPECT_EQ(blank->projects().front().title, QStringLiteral("   "));
    // A blank name stays as the title but gives the fallback folder "transcription", and the
    // engine gets it unchanged.
    EXPECT_EQ(blank->projects().front().id, QDir(root).filePath(QStringLiteral("transcription")));
    EXPECT_EQ(engine->renders.at(0).title, QStringLiteral("   "));

    auto empty = readyStore(QString());
    ASSERT_TRUE(transcribe(*empty));
    // engine now points at the second store's fake; an empty name falls back to the audio file's
    // base name.
    EXPECT_EQ(engine->renders.at(0).title, QStringLiteral("Blue Bossa"));
}

TEST_F(ImportTest, savePlaceEqualToTheProjectPDFGetsNoSecondCopy)
{
    auto store = readyStore();
    const QString projectPDF = QDir(root).filePath(QStringLiteral("blue-bossa/Blue Bossa.pdf"));
    // Written differently, the same file.
    store->setSavePDFURL(
        QUrl::fromLocalFile(QDir(root).filePath(QStringLiteral("blue-bossa/../blue-bossa/Blue Bossa.pdf"))));
    ASSERT_TRUE(transcribe(*store));
    EXPECT_EQ(readAll(projectPDF), kChartPDF);
    EXPECT_FALSE(QFileInfo::exists(saveDefault(QStringLiteral("Blue Bossa.pdf"))));
}

// While an import runs

TEST_F(ImportTest, kindAndTitleAreThoseOfTheStartEvenIfTheWizardChangesThem)
{
    auto store = readyStore();
    store->setSelectedKind(SheetKind::vocal);
    // The held engine keeps the import in flight while the wizard changes the draft.
    engine->hold = true;
    TaskOutcome<bool> outcome;
    auto settling = settleInto(store->transcribe(), &outcome);
    ASSERT_TRUE(waitUntil([&] { return engine->renders.size() == 1; }));

    store->setSelectedKind(SheetKind::nashville);
    store->setChartName(QStringLiteral("Renamed"));
    // Changing the kind, name and audio mid-import must not change the result, which uses the
    // values taken at the start.
    store->setImportedAudioURL(QUrl());
    // A second start while one runs is refused at once.
    TaskOutcome<bool> second = runTask(store->transcribe());
    EXPECT_TRUE(second.finished);
    EXPECT_FALSE(second.value.value_or(true));
    // The refused second start never reaches the engine.
    EXPECT_EQ(engine->renders.size(), 1u);

    engine->hold = false;
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }));
    ASSERT_TRUE(outcome.value.value_or(false));
    const BrizProject &record = store->projects().front();
    EXPECT_EQ(record.genre, QStringLiteral("Vocal Chart"));
    EXPECT_EQ(record.title, QStringLiteral("Blue Bossa"));
    EXPECT_EQ(readAll(QDir(record.id).filePath(QStringLiteral(".brisola-kind"))), "Vocal Chart");
}

TEST_F(ImportTest, reportsArrivingAfterTheRenderDoNotOverwriteTheOutcome)
{
    auto store = readyStore();
    ASSERT_TRUE(transcribe(*store));
    ASSERT_TRUE(engine->lastProgress);
    // This calls the progress callback the fake kept, after the import has finished; the store
    // must ignore it.
    engine->lastProgress({0.99, QStringLiteral("Writing the score"), 4});
    EXPECT_EQ(store->status(), QStringLiteral("Your chart is ready"));
    EXPECT_EQ(store->progressStep(), 0);
}

TEST_F(ImportTest, stopEngineTellsOfAStoppedAnalysisOnlyWhileAnImportRuns)
{
    auto store = readyStore();
    store->setStatus(QStringLiteral("Local library loaded"));
    store->stopEngine();
    // Without an import running, stopping the engine leaves the status alone but still reaches the
    // engine.
    EXPECT_EQ(store->status(), QStringLiteral("Local library loaded"));
    EXPECT_TRUE(waitUntil([&] { return engine->stops == 1; }));

    engine->hold = true;
    TaskOutcome<bool> outcome;
    auto settling = settleInto(store->transcribe(), &outcome);
    ASSERT_TRUE(waitUntil([&] { return engine->renders.size() == 1; }));
    store->stopEngine();
    // During an import the status reports the stop, but processing lasts until the held render
    // returns.
    EXPECT_EQ(store->status(), QStringLiteral("Signed out: the analysis in progress was stopped."));
    EXPECT_TRUE(store->isProcessing());
    EXPECT_TRUE(waitUntil([&] { return engine->stops == 2; }));
    engine->hold = false;
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }));
    EXPECT_FALSE(store->isProcessing());
}

// Engine requests for a transcription

class EngineRequestTest : public ImportTest {
protected:
    // The project folder is created under root; withAudio false leaves the project with no
    // reference audio.
    BrizProject project(bool withAudio = true)
    {
        BrizProject p;
        p.id = QDir(root).filePath(QStringLiteral("song"));
        p.folderURL = QUrl::fromLocalFile(p.id);
        QDir().mkpath(p.id);
        if (withAudio)
            p.audioURL = QUrl::fromLocalFile(audio);
        return p;
    }
    QString stemFile(const QString &name)
    {
        // Each file's contents end in an increasing take number, so an overwritten stem can be
        // told from the old one.
        const QString path = engineOut + QStringLiteral("/stems/") + name + QStringLiteral(".wav");
        writeFile(path, name.toUtf8() + " take " + QByteArray::number(++take));
        return path;
    }
    // This counts every stemFile call across the test.
    int take = 0;
};

TEST_F(EngineRequestTest, transcriptionWithoutAudioFailsBothRequestsWithoutTheEngine)
{
    auto store = makeStore();
    auto sections = runTask(store->analyzeSections(project(false), nullptr));
    auto stems = runTask(store->generateStems(project(false), nullptr));
    // Both requests must fail with the same EngineError text before the engine is called.
    for (const std::exception_ptr &error : {sections.error, stems.error}) {
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const EngineError &e) {
            EXPECT_EQ(e.text(), QStringLiteral("This transcription has no reference audio."));
        }
    }
    EXPECT_EQ(engine->calls, 0);
}

TEST_F(EngineRequestTest, sectionsAndProgressArePassedOnUnchanged)
{
    auto store = makeStore();
    // The reports go backwards on purpose: requests pass them through unchanged, with none of the
    // import's filtering.
    engine->reports = {{0.3, QStringLiteral("Listening"), 2}, {0.1, QStringLiteral("Back"), 1}};
    engine->sections = {{0.0, QStringLiteral("Intro")}, {12.5, QStringLiteral("A")}};
    std::vector<EngineProgress> seen;
    auto outcome =
        runTask(store->analyzeSections(project(), [&](const EngineProgress &p) { seen.push_back(p); }));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(*outcome.value, engine->sections);
    EXPECT_EQ(seen, engine->reports);
    // The store's own status and progress stay untouched by these requests.
    EXPECT_EQ(store->status(), QStringLiteral("Ready to create your chart"));
    EXPECT_EQ(store->uploadProgress(), 0.0);
}

TEST_F(EngineRequestTest, stemsAreStoredAndTheFourKnownOnesReturnedInOrder)
{
    auto store = makeStore();
    const BrizProject song = project();
    engine->stems = {{"vocals", stemFile("vocals")},
                     {"drums", stemFile("drums")},
                     {"bass", stemFile("bass")},
                     {"other", stemFile("other")},
                     {"piano", stemFile("piano")}};
    auto first = runTask(store->generateStems(song, nullptr));
    ASSERT_FALSE(first.error);
    const QString stems = QDir(song.id).filePath(QStringLiteral("Stems"));
    std::vector<QString> names;
    for (const ProjectStem &stem : *first.value) {
        names.push_back(stem.name);
        EXPECT_EQ(stem.url, QUrl::fromLocalFile(QDir(stems).filePath(stem.name + QStringLiteral(".wav"))));
    }
    EXPECT_EQ(names, (std::vector<QString>{"vocals", "drums", "bass", "other"}));
    // All five files, including the unknown piano stem, are stored in the Stems folder.
    EXPECT_EQ(QDir(stems).entryList(QDir::Files | QDir::Hidden).size(), 5);

    // A second separation overwrites; a known stem it did not produce stays listed.
    engine->stems = {{"vocals", stemFile("vocals")}};
    auto second = runTask(store->generateStems(song, nullptr));
    ASSERT_FALSE(second.error);
    // Take 6 is the sixth stemFile call (five in the first run, one here), which shows the file
    // was overwritten.
    EXPECT_EQ(readAll(QDir(stems).filePath(QStringLiteral("vocals.wav"))), "vocals take 6");
    // The known stems from the first run still on disk are listed again, so four are returned.
    EXPECT_EQ(second.value->size(), 4u);
}

TEST_F(EngineRequestTest, stemNamesThatAreNoPlainFileNameAreRefused)
{
    for (const char *bad : {"../evil", "a/b", "..", ".hidden", "", "x\\y"}) {
        auto store = makeStore();
        const BrizProject song = project();
        // A bad name next to a valid one shows that no stem is stored once any name is refused.
        engine->stems = {{"vocals", stemFile("vocals")}, {QString::fromUtf8(bad), stemFile("odd")}};
        auto outcome = runTask(store->generateStems(song, nullptr));
        ASSERT_TRUE(outcome.error) << bad;
        try {
            std::rethrow_exception(outcome.error);
        } catch (const EngineError &e) {
            EXPECT_EQ(e.text(), QStringLiteral("The engine returned an invalid stem path"));
        }
        EXPECT_FALSE(QFileInfo::exists(QDir(song.id).filePath(QStringLiteral("Stems/vocals.wav")))) << bad;
        // Nothing is written outside the project, even for the name that climbs upward.
        EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("evil.wav"))));
    }
}

TEST_F(EngineRequestTest, engineErrorsReachTheCaller)
{
    auto store = makeStore();
    // This engine error must reach the caller unchanged rather than be turned into a store status.
    engine->error = std::make_exception_ptr(
        EngineError::renderFailed(QStringLiteral("The tracks could not be separated")));
    auto outcome = runTask(store->generateStems(project(), nullptr));
    ASSERT_TRUE(outcome.error);
    EXPECT_THROW(std::rethrow_exception(outcome.error), EngineError);
}
