/*
 * Tests StemsStudioModel against a FakeEngineService driven through EngineJobs, with playback on a
 * ManualOutput. The fixture writes a project folder with a 0.1 s stereo tone as reference audio
 * and four beats, plus the fake engine's four stem files; writeStemsOnDisk copies those into the
 * project's Stems folder so a model opens Ready without calling the engine. Tests script the
 * engine's reports, hold and error, then wait with waitUntil for the phase, message, fraction and
 * waveforms the model shows, and check stem export through desktops that answer at once, later or
 * twice. The last tests load StemsTopBarTools from QML over a model.
 */
#include "stems/StemsStudioModel.h"
#include "FakeEngineService.h"
#include "RecordingDesktopServices.h"
#include "StemsTestSupport.h"
#include "TestLoop.h"
#include "library/EngineJobs.h"
#include "playback/ManualOutput.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace brisola;
using namespace brisola::test;
using Phase = StemsStudioModel::Phase;

// Static plugins for the Stems and Ui QML modules, so the component below can import
// Brisola.Stems.
Q_IMPORT_QML_PLUGIN(Brisola_StemsPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)

namespace {

// A desktop whose folder dialog stays open until the test answers it, as the real one does.
class OpenDialogDesktop final : public DesktopServices {
public:
    // Opening a link always reports success here.
    bool openUrl(const QUrl &, Outcome) override { return true; }
    void revealItem(const QString &path, Outcome) override { revealedItems.append(path); }
    void chooseFolder(FileKind asked, const QString &, const QString &,
                      std::function<void(const QString &)> done) override
    {
        // The kind is kept so a test can check which folder kind the dialog starts in.
        kind = asked;
        pending = std::move(done);
    }
    // Answers twice, as a dialog that is closed after its choice might.
    void answer(const QString &path)
    {
        // pending is cleared before the callback runs, so the test sees the dialog as closed and a
        // new export can store its own callback. The empty second answer checks that the model
        // ignores a repeat.
        auto done = std::exchange(pending, {});
        done(path);
        done(QString());
    }

    std::function<void(const QString &)> pending;
    std::optional<FileKind> kind;
    QStringList revealedItems;
};

std::vector<float> tone(int frames, float level)
{
    // Interleaved stereo: two samples per frame.
    std::vector<float> samples(std::size_t(frames) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 2) % 40 < 20 ? level : -level;
    return samples;
}

class StemsStudioModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // fake points into engine, which jobs also uses; it stays valid as long as the fixture
        // does.
        fake = engine.get();
        project.id = root.filePath("song");
        project.title = "Blue Bossa";
        project.folderURL = QUrl::fromLocalFile(project.id);
        QDir().mkpath(project.id);
        // 4410 frames at 44100 Hz is 0.1 s of audio.
        ASSERT_TRUE(writeStemWav(root.filePath("song/audio.wav"), 44100, 2, tone(4410, 0.5f)));
        project.audioURL = QUrl::fromLocalFile(root.filePath("song/audio.wav"));
        QFile tempo(root.filePath("song/tempo.json"));
        ASSERT_TRUE(tempo.open(QIODevice::WriteOnly));
        // Four beats 0.1 s apart with one downbeat at the start, read back as beatTimes and
        // downbeatIndexes.
        tempo.write(R"({"beats":[{"t":0.0},{"t":0.1},{"t":0.2},{"t":0.3}],"downbeats":[{"t":0.0}]})");
        tempo.close();
        project.metroURL = QUrl::fromLocalFile(root.filePath("song/tempo.json"));
        for (const char *name : {"vocals", "drums", "bass", "other"}) {
            const QString path = engineOut.filePath(QString::fromLatin1(name) + ".wav");
            ASSERT_TRUE(writeStemWav(path, 44100, 2, tone(4410, 0.3f)));
            // The fake engine answers a separation with these four files.
            fake->stems[QString::fromLatin1(name)] = path;
        }
    }

    std::unique_ptr<StemsStudioModel> makeModel()
    {
        // Each model gets its own playback engine; all of them share the fixture's jobs.
        return std::make_unique<StemsStudioModel>(
            project, &jobs, std::make_unique<StemsPlaybackEngine>(std::make_unique<ManualOutput>()));
    }

    void writeStemsOnDisk()
    {
        // The first copy fails while the Stems folder is missing; || then makes the folder and
        // copies again, and only runs after a failure.
        for (const auto &[name, path] : fake->stems)
            ASSERT_TRUE(QFile::copy(path, root.filePath("song/Stems/" + name + ".wav")) ||
                        (QDir().mkpath(root.filePath("song/Stems")) &&
                         QFile::copy(path, root.filePath("song/Stems/" + name + ".wav"))));
    }

    QTemporaryDir root;
    QTemporaryDir engineOut;
    // The model needs the engine jobs alone, not the library store.
    std::unique_ptr<FakeEngineService> engine = std::make_unique<FakeEngineService>();
    // Declared after engine, so engine.get() is valid when jobs is built; jobs is destroyed first.
    EngineJobs jobs{engine.get()};
    FakeEngineService *fake = nullptr;
    BrizProject project;
};

} // namespace

TEST_F(StemsStudioModelTest, StemsOnDiskOpenReadyWithoutTheEngine)
{
    writeStemsOnDisk();
    auto model = makeModel();
    EXPECT_EQ(model->phase(), Phase::Ready);
    model->startIfNeeded();
    EXPECT_EQ(model->phase(), Phase::Ready);
    EXPECT_EQ(fake->calls, 0);
    // Six tracks: the four stems, the mix and the metronome.
    ASSERT_EQ(model->playback()->tracks().size(), 6u); // four stems, the mix and the metronome
    // Every audio track gets peaks, the metronome none; a reload computes nothing again.
    ASSERT_TRUE(waitUntil([&] { return model->waveforms().size() == 5; }));
    EXPECT_FALSE(model->waveforms().contains("click"));
    // 8000 peaks for a 0.1 s file, and 8000 again for the 5 s files of
    // TracksLoadedOnAWorkerGetPeaks.
    EXPECT_EQ(model->waveforms().at("mix").size(), 8000u);
    EXPECT_EQ(model->waveform("vocals").size(), 8000);
    EXPECT_TRUE(model->waveform("click").isEmpty());
    EXPECT_EQ(model->beatTimes().size(), 4);
    EXPECT_EQ(model->downbeatIndexes(), QVariantList{0});
    EXPECT_FALSE(model->anySolo());
    model->playback()->toggleSolo("bass");
    EXPECT_TRUE(model->anySolo());
    EXPECT_EQ(model->peakTasksStarted(), 5);
    // generate turns the phase to Generating at once, so the wait below covers a whole new
    // separation.
    model->generate();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == Phase::Ready; }));
    EXPECT_EQ(model->peakTasksStarted(), 5);
}

TEST_F(StemsStudioModelTest, NoReferenceAudioFailsWithoutTheEngine)
{
    // With no audioURL, startIfNeeded fails on its own and never calls the engine.
    project.audioURL.reset();
    auto model = makeModel();
    EXPECT_EQ(model->phase(), Phase::NeedsGeneration);
    model->startIfNeeded();
    EXPECT_EQ(model->phase(), Phase::Failed);
    EXPECT_EQ(model->message(), "This transcription has no reference audio.");
    EXPECT_EQ(fake->calls, 0);
}

TEST_F(StemsStudioModelTest, EngineJobsGoneBeforeTheSeparationFailWithItsText)
{
    // The model is built while these jobs exist and started after they are gone.
    auto gone = std::make_unique<EngineJobs>(engine.get());
    auto model = std::make_unique<StemsStudioModel>(
        project, gone.get(), std::make_unique<StemsPlaybackEngine>(std::make_unique<ManualOutput>()));
    gone.reset();
    model->startIfNeeded();
    EXPECT_EQ(model->phase(), Phase::Failed);
    EXPECT_EQ(model->message(), "The library is not available.");
    EXPECT_EQ(fake->calls, 0);
}

TEST_F(StemsStudioModelTest, SeparationReportsProgressAndLoads)
{
    // The second report has a lower fraction than the first.
    fake->reports = {{0.4, "Separating", 1}, {0.3, "Going back", 2}};
    // hold keeps the job waiting after its reports, so the test sees each report before the job
    // ends.
    fake->hold = true;
    auto model = makeModel();
    std::vector<std::pair<double, QString>> seen;
    QObject::connect(model.get(), &StemsStudioModel::phaseChanged,
                     [&] { seen.emplace_back(model->fraction(), model->message()); });
    model->startIfNeeded();
    EXPECT_EQ(model->phase(), Phase::Generating);
    // 0.02 and "Preparing your audio" are set by startIfNeeded itself, before any report.
    EXPECT_EQ(model->fraction(), 0.02);
    EXPECT_EQ(model->message(), "Preparing your audio");
    ASSERT_TRUE(waitUntil([&] { return model->message() == "Going back"; }));
    EXPECT_EQ(model->fraction(), 0.3); // a falling fraction still replaces both
    model->generate();                 // ignored while generating
    // A second start also leaves the running job alone; the last report's message stays.
    model->startIfNeeded();
    EXPECT_EQ(model->message(), "Going back");
    fake->hold = false;
    ASSERT_TRUE(waitUntil([&] { return model->phase() == Phase::Ready; }));
    EXPECT_EQ(fake->calls, 1);
    ASSERT_GE(seen.size(), 3u);
    // The entry before this one comes from the start; entry 1 is the first report.
    EXPECT_EQ(seen[1], std::make_pair(0.4, QString("Separating")));
    EXPECT_EQ(model->playback()->tracks().size(), 6u);
    // The separated stems are written into the project's Stems folder.
    EXPECT_TRUE(QFile::exists(root.filePath("song/Stems/vocals.wav")));
    ASSERT_TRUE(waitUntil([&] { return model->waveforms().size() == 5; }));
}

TEST_F(StemsStudioModelTest, FailureShowsItsTextAndRetryStartsAgain)
{
    // The error fails only the first job; the retries below reach Ready.
    fake->error = std::make_exception_ptr(Error("The tracks could not be separated"));
    auto model = makeModel();
    model->startIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == Phase::Failed; }));
    EXPECT_EQ(model->message(), "The tracks could not be separated");
    fake->hold = true;
    model->generate();
    EXPECT_EQ(model->phase(), Phase::Generating);
    EXPECT_EQ(model->fraction(), 0.02);
    fake->hold = false;
    ASSERT_TRUE(waitUntil([&] { return model->phase() == Phase::Ready; }));
    // Retry from ready separates again.
    fake->hold = true;
    model->generate();
    EXPECT_EQ(model->phase(), Phase::Generating);
    fake->hold = false;
    ASSERT_TRUE(waitUntil([&] { return model->phase() == Phase::Ready; }));
    // Three jobs: the failed one, the retry from Failed and the retry from Ready.
    EXPECT_EQ(fake->calls, 3);
}

TEST_F(StemsStudioModelTest, ModelDestroyedDuringSeparation)
{
    fake->hold = true;
    auto model = makeModel();
    model->startIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return fake->calls == 1; }));
    // The model is destroyed while its job is held.
    model.reset();
    fake->hold = false;
    // answered counts the jobs the engine has finished.
    ASSERT_TRUE(waitUntil([&] { return fake->answered == 1; }));
    // The held job still finishes and writes its stems into the project after the model is gone.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(root.filePath("song/Stems/other.wav")); }));
}

TEST_F(StemsStudioModelTest, ModelDestroyedWhilePeaksAreComputed)
{
    writeStemsOnDisk();
    {
        auto model = makeModel();
        // With stems on disk, peak tasks start in the constructor, five of them, before any event
        // is processed.
        ASSERT_EQ(model->peakTasksStarted(), 5);
    }
    // The results arrive for a model that is gone.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

TEST_F(StemsStudioModelTest, ExportNamesReplacementAndFailures)
{
    writeStemsOnDisk();
    QTemporaryDir target;
    RecordingDesktopServices desktop;
    struct Case {
        QString title, folder;
    };
    for (const Case &c :
         {Case{"Blue Bossa", "Blue Bossa"}, Case{"AC/DC", "AC-DC"}, Case{"..", "Chart"}, Case{"", "Chart"}}) {
        project.title = c.title;
        auto model = makeModel();
        model->setExportServices(&desktop);
        desktop.folderAnswer = target.path();
        bool finished = false;
        QObject::connect(model.get(), &StemsStudioModel::exportFinished, [&] { finished = true; });
        model->exportStems();
        ASSERT_TRUE(waitUntil([&] { return finished; })) << c.title.toStdString();
        const QString folder = target.filePath(c.folder);
        // The vocals stem is exported as "Voice"; the others keep their names, capitalised.
        for (const char *label : {"Voice", "Drums", "Bass", "Other"})
            EXPECT_TRUE(QFile::exists(folder + "/" + c.folder + " - " + label + ".wav")) << label;
        ASSERT_FALSE(desktop.revealedItems.isEmpty());
        EXPECT_EQ(desktop.revealedItems.last(), folder);
        EXPECT_TRUE(model->playback()->errorMessage().isEmpty());
    }
    // The dialog's accept button and its message.
    EXPECT_EQ(desktop.folderRequests, QStringList(4, "Export|Choose the folder to save the stems."));
    // Three entries: "Blue Bossa", "AC-DC" and the "Chart" folder the last two cases share.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
              3);

    // A second export replaces the files; a cancelled dialog does nothing.
    project.title = "Blue Bossa";
    const QString voice = target.filePath("Blue Bossa/Blue Bossa - Voice.wav");
    // Cut to 10 bytes so a replaced file shows by its size.
    QFile::resize(voice, 10);
    auto model = makeModel();
    model->setExportServices(&desktop);
    bool finished = false;
    QObject::connect(model.get(), &StemsStudioModel::exportFinished, [&] { finished = true; });
    model->exportStems();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(QFileInfo(voice).size(), QFileInfo(root.filePath("song/Stems/vocals.wav")).size());
    const auto reveals = desktop.revealedItems.size();
    QFile::resize(voice, 10);
    // An empty answer is a cancel: exportFinished still fires, but nothing is copied or revealed.
    desktop.folderAnswer.clear();
    finished = false;
    model->exportStems();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(desktop.revealedItems.size(), reveals);
    EXPECT_EQ(QFileInfo(voice).size(), 10);
    EXPECT_TRUE(model->playback()->errorMessage().isEmpty());

    // A copy that fails: its text in the player, no reveal, earlier files kept.
    desktop.folderAnswer = target.path();
    const QString drums = target.filePath("Blue Bossa/Blue Bossa - Drums.wav");
    QFile::remove(drums);
    // A folder at the Drums path makes that copy fail.
    QDir().mkpath(drums);
    finished = false;
    model->exportStems();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(model->playback()->errorMessage().isEmpty());
    EXPECT_EQ(desktop.revealedItems.size(), reveals);
    // Voice, copied before Drums failed, keeps its replaced full size.
    EXPECT_EQ(QFileInfo(voice).size(), QFileInfo(root.filePath("song/Stems/vocals.wav")).size());
}

// The stems are written, but no file manager can show them: the studio says so, as the library's
// "Show in Files" does, with the folder that holds them to find them by hand.
TEST_F(StemsStudioModelTest, ExportedStemsNoFileManagerCanShowAreReportedWithTheirFolder)
{
    writeStemsOnDisk();
    QTemporaryDir target;
    RecordingDesktopServices desktop;
    desktop.folderAnswer = target.path();
    // Reveal requests wait in desktop.pending until answerPending answers them.
    desktop.answersLater = true;
    auto model = makeModel();
    model->setExportServices(&desktop);
    QSignalSpy said(model.get(), &StemsStudioModel::revealMessageChanged);
    bool finished = false;
    QObject::connect(model.get(), &StemsStudioModel::exportFinished, [&] { finished = true; });
    // The first round's file manager shows the folder and the second's does not, so only the
    // second leaves a message and the signal fires once.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "the file manager shows the folder" : "no file manager");
        finished = false;
        model->exportStems();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        ASSERT_EQ(desktop.pending.size(), 1u);
        EXPECT_EQ(model->revealMessage(), QString()) << "nothing is known before the file manager answers";
        desktop.answerPending(shown);
    }
    EXPECT_EQ(said.count(), 1);
    // The message quotes the song's title.
    EXPECT_EQ(model->revealMessage(),
              QStringLiteral("No file manager could be opened to show \u201cBlue Bossa\u201d."));
    EXPECT_EQ(model->revealFolder(), target.path());
    EXPECT_TRUE(QFile::exists(target.filePath("Blue Bossa/Blue Bossa - Bass.wav")));
    EXPECT_TRUE(model->playback()->errorMessage().isEmpty()) << "the export itself worked";
    model->dismissRevealMessage();
    EXPECT_EQ(model->revealMessage(), QString());
    EXPECT_EQ(model->revealFolder(), QString());

    // The studio may be gone when the file manager answers.
    finished = false;
    model->exportStems();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The model is gone before the file manager answers; the answer must not reach it.
    model.reset();
    desktop.answerPending(false);
}

TEST_F(StemsStudioModelTest, ExportWaitsForTheOpenDialog)
{
    writeStemsOnDisk();
    QTemporaryDir target;
    OpenDialogDesktop desktop;
    auto model = makeModel();
    model->setExportServices(&desktop);
    int finished = 0;
    QObject::connect(model.get(), &StemsStudioModel::exportFinished, [&] { ++finished; });
    model->exportStems();
    ASSERT_TRUE(desktop.pending);
    EXPECT_EQ(desktop.kind, FileKind::Export) << "it starts where exports went";
    QCoreApplication::processEvents();
    // While the dialog is open, nothing is finished and no folder is made.
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(QFileInfo::exists(target.filePath("Blue Bossa")));

    // The later answer goes on with the export once; the dialog's second answer is ignored.
    desktop.answer(target.path());
    // One finish: the dialog's empty second answer is ignored.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(QFile::exists(target.filePath("Blue Bossa/Blue Bossa - Bass.wav")));
    EXPECT_EQ(desktop.revealedItems, QStringList{target.filePath("Blue Bossa")});

    // A studio closed while its dialog is open: the answer copies and reveals nothing.
    model->exportStems();
    ASSERT_TRUE(desktop.pending);
    // The studio is closed while its dialog is still open.
    model.reset();
    QTemporaryDir later;
    desktop.answer(later.path());
    EXPECT_TRUE(QDir(later.path()).isEmpty());
    // Still only the reveal from the first export.
    EXPECT_EQ(desktop.revealedItems.size(), 1);
}

namespace {

// findChild searches recursively; a missing name fails the test with that name, and nullptr comes
// back.
QObject *child(QObject *root, const char *name)
{
    QObject *found = root->findChild<QObject *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QObject *menuItem(QObject *chip, int index)
{
    auto *menu = chip->property("menu").value<QObject *>();
    QQuickItem *item = nullptr;
    // Calls the menu's itemAt method to get the entry at that index.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

std::unique_ptr<QObject> makeTools(QQmlEngine &engine, StemsStudioModel *model)
{
    QQmlComponent component(&engine);
    // Records what the player was doing when the row asked for the chart.
    component.setData("import Brisola.Stems\nStemsTopBarTools { property var playingAtShow: null; "
                      "property int shows: 0; onShowChart: { playingAtShow = playback.isPlaying; ++shows } }",
                      QUrl());
    std::unique_ptr<QObject> tools(component.createWithInitialProperties(
        {{"model", QVariant::fromValue(static_cast<QObject *>(model))}}));
    EXPECT_TRUE(tools) << component.errorString().toStdString();
    return tools;
}

} // namespace

TEST_F(StemsStudioModelTest, TopBarTools)
{
    QQmlEngine engine;
    project.bpm = 97;
    project.key = "C";
    auto waiting = makeModel();
    auto waitingTools = makeTools(engine, waiting.get());
    ASSERT_TRUE(waitingTools);
    // No stems on disk yet, so the export button is hidden.
    EXPECT_FALSE(child(waitingTools.get(), "export")->property("visible").toBool());

    writeStemsOnDisk();
    auto model = makeModel();
    auto tools = makeTools(engine, model.get());
    ASSERT_TRUE(tools);
    EXPECT_TRUE(child(tools.get(), "export")->property("visible").toBool());

    QObject *tempo = child(tools.get(), "tempoMenu");
    EXPECT_EQ(tempo->property("text").toString(), "97");
    EXPECT_FALSE(tempo->property("highlighted").toBool());
    // Entry 7 is the 125 % rate: 97 * 1.25 = 121.25, shown as 121.
    QObject *rate125 = menuItem(tempo, 7);
    ASSERT_NE(rate125, nullptr);
    EXPECT_EQ(rate125->property("text").toString(), QStringLiteral("121 BPM \u00B7 125%"));
    QMetaObject::invokeMethod(rate125, "triggered");
    EXPECT_EQ(model->playback()->tempoRate(), 1.25);
    EXPECT_EQ(tempo->property("text").toString(), "121");
    EXPECT_TRUE(tempo->property("highlighted").toBool());
    EXPECT_EQ(rate125->property("systemImage").toString(), "checkmark.circle.fill");
    // Entry 5 is not the chosen rate, so it shows an empty circle.
    EXPECT_EQ(menuItem(tempo, 5)->property("systemImage").toString(), "circle");

    QObject *key = child(tools.get(), "keyMenu");
    EXPECT_EQ(key->property("text").toString(), "C");
    EXPECT_EQ(menuItem(key, 6)->property("text").toString(), "C (original)");
    // Entry 6 is the original key, so entry 8 is two semitones up: C becomes D.
    QMetaObject::invokeMethod(menuItem(key, 8), "triggered");
    EXPECT_EQ(model->playback()->pitchSemitones(), 2);
    EXPECT_EQ(key->property("text").toString(), "D");
    EXPECT_TRUE(key->property("highlighted").toBool());

    // View chart pauses first.
    model->playback()->play();
    ASSERT_TRUE(model->playback()->isPlaying());
    // The click pauses playback before showChart fires, so the handler sees false.
    QMetaObject::invokeMethod(child(tools.get(), "viewChart"), "clicked");
    EXPECT_EQ(tools->property("shows").toInt(), 1);
    EXPECT_EQ(tools->property("playingAtShow"), QVariant(false));
    EXPECT_FALSE(model->playback()->isPlaying());
}

// Files long enough to be decoded on a worker: their tracks arrive later and still get peaks.
TEST_F(StemsStudioModelTest, TracksLoadedOnAWorkerGetPeaks)
{
    for (const auto &[name, path] : fake->stems)
        ASSERT_TRUE(writeStemWav(root.filePath("song/Stems/" + name + ".wav"), 8000, 1,
                                 std::vector<float>(8000 * 5, 0.25f)));
    auto model = makeModel();
    EXPECT_EQ(model->phase(), Phase::Ready);
    ASSERT_TRUE(waitUntil([&] { return model->waveforms().size() == 5; }));
    EXPECT_EQ(model->waveforms().at("vocals").size(), 8000u);
    EXPECT_EQ(model->peakTasksStarted(), 5);
}

// The views copy the beats whenever they are announced: a song's thousands of them must not be
// announced at every position the player reports, only when its tracks (and beats) load.
TEST_F(StemsStudioModelTest, BeatsAreAnnouncedWithTheTracksNotWithThePosition)
{
    for (const auto &[name, path] : fake->stems)
        ASSERT_TRUE(writeStemWav(root.filePath("song/Stems/" + name + ".wav"), 8000, 1,
                                 std::vector<float>(8000 * 5, 0.25f)));
    auto model = makeModel();
    const QMetaObject *meta = model->metaObject();
    // The spies are found through the properties' notify signals, so they follow whatever signal
    // each property announces.
    QSignalSpy beats(model.get(), meta->property(meta->indexOfProperty("beatTimes")).notifySignal());
    QSignalSpy downbeats(model.get(),
                         meta->property(meta->indexOfProperty("downbeatIndexes")).notifySignal());
    QSignalSpy playback(model.get(), &StemsStudioModel::playbackChanged);
    // Waits until loading ends and all five waveforms exist, so the beats have been announced.
    ASSERT_TRUE(waitUntil([&] { return !model->playback()->isLoading() && model->waveforms().size() == 5; }));
    EXPECT_GE(beats.count(), 1);
    EXPECT_EQ(model->beatTimes().size(), 4);
    beats.clear();
    downbeats.clear();
    playback.clear();
    for (double seconds : {1.0, 2.5, 4.0})
        model->playback()->seek(seconds);
    EXPECT_GT(playback.count(), 0);
    EXPECT_EQ(beats.count(), 0);
    EXPECT_EQ(downbeats.count(), 0);
}
