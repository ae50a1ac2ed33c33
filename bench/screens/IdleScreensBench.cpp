// The application's CPU use at rest on each main screen: the application built as its entry builds
// it, over a new home, in a 1440x900 window, one fresh process per screen (as a user's fresh start),
// driven to the screen through its QML objects as a click would. Once the screen shows and has
// settled, nothing is touched while this program reads the kernel's CPU time of every thread of that
// process and of the processes it started (the web engine's, the PDF page helper) over a fixed
// window, and the frames the window drew in it. Run under a display (xvfb-run). Names on the command
// line ("home", "editor", …) choose the screens; `--screen <name>[,<name>…]` is the measured process.
#include "BenchQuick.h"
#include "ChartScore.h"
#include "HeardSound.h"
#include "ProcessFigures.h"
#include "TranscriptionFiles.h"

#include "app/AppLaunch.h"
#include "editor/ChartEditorSession.h"
#include "editor/ChartEditorViewModel.h"
#include "library/ProjectStore.h"
#include "reader/ScorePlaybackModel.h"
#include "reader/ScoreReaderSession.h"
#include "stems/StemsStudioModel.h"
#include "stems/StemsStudioSession.h"
#include "ui/LoopingVideoPlayer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

using namespace brisola;
using namespace brisola::bench;

namespace {

const char *const kSong = "Evening Song";       // editable: score, chords, tempo, audio, four stems
const char *const kScoreOnly = "Morning Score"; // a PDF and its audio only: opens in the score reader
constexpr int kBars = 16;
constexpr double kBarSeconds = 2.0; // 4/4 at 120 BPM
constexpr int kSampleRate = 44100;
// Reaching a screen takes a few seconds; far longer means it will not show.
constexpr int kReachTimeoutMs = 90000;

// A screen: its name on the command line, the rows it is measured as (home twice: under the quick
// guide a new user sees, then once it is closed), whether the application runs in preview mode
// (else it shows the sign-in card) and whether the library holds the transcriptions.
struct Screen {
    const char *name;
    QStringList phases;
    bool preview;
    bool library;
};

const std::vector<Screen> &screens()
{
    static const std::vector<Screen> all{
        {"sign-in", {QStringLiteral("sign-in card")}, false, false},
        {"home", {QStringLiteral("home, quick guide open"), QStringLiteral("home")}, true, false},
        {"home-library", {QStringLiteral("home, with transcriptions")}, true, true},
        {"import",
         {QStringLiteral("import wizard open"), QStringLiteral("home, import wizard closed")},
         true,
         false},
        {"library", {QStringLiteral("library")}, true, true},
        {"folder", {QStringLiteral("folder")}, true, true},
        {"editor", {QStringLiteral("chart editor, paused")}, true, true},
        {"stems", {QStringLiteral("stems studio, paused")}, true, true},
        {"reader", {QStringLiteral("score reader")}, true, true},
        {"settings", {QStringLiteral("settings")}, true, true},
    };
    return all;
}

// A mono 16-bit WAV of a soft tone, `seconds` long.
void writeWav(const QString &path, double seconds, double frequency)
{
    std::vector<float> samples(std::size_t(seconds * kSampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * float(std::sin(2 * M_PI * frequency * double(i) / kSampleRate));
    test::writeWav(path, kSampleRate, 1, samples);
}

// What the import writes for a song the engine transcribed: score, PDF, chords, tempo, the audio and
// its four stems.
void writeSong(const QString &folder, const QString &title)
{
    engine::ChartScore score;
    score.title = title.toStdString();
    score.subtitle = "Key of C  \xC2\xB7  120 BPM";
    const char *const chords[][3] = {
        {"Cmaj7", "maj7", "14"}, {"Am7", "m7", "17"}, {"Dm7", "m7", "16"}, {"G7", "7", "15"}};
    QByteArray chordLines;
    score.bars.resize(kBars);
    for (int bar = 0; bar < kBars; ++bar) {
        const auto &chord = chords[bar % 4];
        score.bars[std::size_t(bar)].chords.push_back({0, chord[0], std::atoi(chord[2]), chord[1], -1});
        chordLines += QByteArray::number(bar * kBarSeconds, 'f', 3) + ' ' + chord[0] + '\n';
    }
    bench::writeTranscriptionFiles(folder, score, chordLines, kBarSeconds);
    writeWav(QDir(folder).filePath(title + QStringLiteral(".wav")), kBars * kBarSeconds, 220);
    QDir(folder).mkpath(QStringLiteral("Stems"));
    double frequency = 110;
    for (const char *stem : {"vocals", "drums", "bass", "other"}) {
        writeWav(QDir(folder).filePath(QStringLiteral("Stems/%1.wav").arg(QLatin1String(stem))),
                 kBars * kBarSeconds, frequency);
        frequency *= 1.5;
    }
}

// A transcription with a chart PDF and its audio only: nothing the chart editor can edit.
void writeScoreOnly(const QString &folder, const QString &title)
{
    engine::ChartScore score;
    score.title = title.toStdString();
    score.bars.resize(kBars);
    for (int bar = 0; bar < kBars; ++bar)
        score.bars[std::size_t(bar)].chords.push_back({0, "Dm7", 16, "m7", -1});
    const std::string base = QDir(folder).filePath(title).toStdString();
    engine::writePdf(base + ".pdf", score);
    writeWav(QString::fromStdString(base + ".wav"), kBars * kBarSeconds, 330);
}

void writeLibrary(const QString &dataHome)
{
    const QDir library(QDir(dataHome).filePath(QStringLiteral("Brisola/Library")));
    for (const char *title : {kSong, kScoreOnly})
        library.mkpath(QLatin1String(title));
    writeSong(library.filePath(QLatin1String(kSong)), QLatin1String(kSong));
    writeScoreOnly(library.filePath(QLatin1String(kScoreOnly)), QLatin1String(kScoreOnly));
}

// Lines to the parent on stdout: "shown <phase>" when a phase may be measured, "frames <n>" when
// asked, "failed <why>" before giving up.
void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The first visible item named `name` in the tree of items drawn below `root` (a window or an item);
// delegates of repeaters are found there, not among their creators' children.
QQuickItem *shown(QObject *root, const QString &name)
{
    auto *window = qobject_cast<QQuickWindow *>(root);
    QQuickItem *top = window ? window->contentItem() : qobject_cast<QQuickItem *>(root);
    if (!top || !top->isVisible())
        return nullptr;
    QList<QQuickItem *> pending = top->childItems();
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == name && item->window())
            return item;
        pending += item->childItems();
    }
    return nullptr;
}

// Drives the application in this process through the phases of its screens, in turn.
class Driver {
public:
    Driver(QQuickWindow &window, std::vector<const Screen *> screens, int settleMs)
        : m_window(window), m_screens(std::move(screens)), m_settleMs(settleMs)
    {
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [this] { ++m_frames; }, Qt::DirectConnection);
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
        QObject::connect(m_input, &QSocketNotifier::activated, &window, [this] { readInput(); });
    }

    // Every phase shown in turn; each waits for the parent's "next" before the next one begins.
    void start()
    {
        if (!reach())
            QCoreApplication::exit(1);
    }

private:
    bool fail(const QString &why)
    {
        say(QStringLiteral("failed %1").arg(why));
        return false;
    }

    bool waitFor(const QString &what, const std::function<bool()> &done)
    {
        return waitUntil(done, kReachTimeoutMs) || fail(QStringLiteral("%1 never showed").arg(what));
    }

    QObject *contentView() const { return m_window.findChild<QObject *>(QStringLiteral("contentView")); }
    ProjectStore *store() const
    {
        QObject *content = contentView();
        return content ? content->property("store").value<ProjectStore *>() : nullptr;
    }
    QString projectID(const char *title) const
    {
        if (ProjectStore *library = store())
            for (const BrizProject &project : library->projects())
                if (project.title == QLatin1String(title))
                    return project.id;
        return {};
    }

    // The sidebar's row, clicked.
    bool click(const QString &row)
    {
        QObject *button = shown(&m_window, QStringLiteral("row_") + row);
        if (!button)
            return fail(QStringLiteral("the sidebar row %1 is not shown").arg(row));
        return QMetaObject::invokeMethod(button, "clicked") || fail(QStringLiteral("could not click ") + row);
    }

    QQuickItem *tour() const { return m_window.findChild<QQuickItem *>(QStringLiteral("tourOverlay")); }

    bool tourFullyShown() const
    {
        QQuickItem *overlay = tour();
        return overlay && overlay->isVisible() && overlay->opacity() >= 1 && overlay->scale() >= 1;
    }

    // The quick guide a new user sees over the workspace, closed by its close button.
    bool closeTour()
    {
        if (!waitFor(QStringLiteral("the workspace"),
                     [this] { return shown(&m_window, QStringLiteral("workspace")); }))
            return false;
        QQuickItem *overlay = tour();
        if (!overlay || !overlay->isVisible())
            return true;
        if (!waitFor(QStringLiteral("the quick guide's close button"),
                     [this] { return shown(&m_window, QStringLiteral("tourClose")); }))
            return false;
        QMetaObject::invokeMethod(shown(&m_window, QStringLiteral("tourClose")), "clicked");
        return waitFor(QStringLiteral("the workspace without the quick guide"),
                       [overlay] { return !overlay->isVisible(); });
    }

    // Opens a transcription of the library in the workspace, as its row's click does.
    bool openInLibrary(const char *title)
    {
        if (!click(QStringLiteral("library")) || !waitFor(QStringLiteral("the library"), [this] {
                return shown(&m_window, QStringLiteral("libraryPage"));
            }))
            return false;
        const QString id = projectID(title);
        if (id.isEmpty())
            return fail(QStringLiteral("the library does not list \"%1\"").arg(QLatin1String(title)));
        shown(&m_window, QStringLiteral("libraryPage"))->setProperty("readerProjectID", id);
        return waitFor(QStringLiteral("the workspace of \"%1\"").arg(QLatin1String(title)),
                       [this] { return shown(&m_window, QStringLiteral("transcriptionWorkspace")); });
    }

    bool editorReady() const
    {
        QQuickItem *workspace = shown(&m_window, QStringLiteral("transcriptionWorkspace"));
        auto *session = workspace ? workspace->findChild<ChartEditorSession *>() : nullptr;
        PracticePlayer *player = session && session->model() ? session->model()->player() : nullptr;
        QObject *page = workspace ? shown(workspace, QStringLiteral("chartWebView")) : nullptr;
        return player && !player->isLoading() && page && !page->property("loading").toBool();
    }

    bool stemsReady() const
    {
        QQuickItem *studio = shown(&m_window, QStringLiteral("stemsStudio"));
        auto *session = studio ? studio->findChild<StemsStudioSession *>() : nullptr;
        StemsStudioModel *model = session ? session->model() : nullptr;
        // The song's audio and its four stems, each with its waveform drawn.
        return model && model->playback() && !model->playback()->isLoading() && model->waveformCount() >= 5;
    }

    bool readerReady() const
    {
        QQuickItem *workspace = shown(&m_window, QStringLiteral("transcriptionWorkspace"));
        auto *session = workspace ? workspace->findChild<ScoreReaderSession *>() : nullptr;
        PracticePlayer *player = session && session->playback() ? session->playback()->playback() : nullptr;
        QObject *pages = workspace ? shown(workspace, QStringLiteral("pageView")) : nullptr;
        return player && !player->isLoading() && pages && !pages->property("loading").toBool() &&
               pages->property("pageCount").toInt() > 0;
    }

    // Up to the first phase; the later phases follow the parent's "next".
    bool reach()
    {
        const QString name = QLatin1String(screen().name);
        if (name == u"sign-in")
            return waitFor(QStringLiteral("the sign-in card saying sign-in is not set up"),
                           [this] {
                               QQuickItem *gate = shown(&m_window, QStringLiteral("signInGate"));
                               return gate && shown(gate, QStringLiteral("signInNotSetUp"));
                           }) &&
                   settled();
        if (name == u"home")
            return waitFor(
                       QStringLiteral("home under the quick guide"),
                       [this] { return shown(&m_window, QStringLiteral("homePage")) && tourFullyShown(); }) &&
                   settled();
        if (!closeTour())
            return false;
        if (name == u"home-library")
            return waitFor(QStringLiteral("home with its preview card"),
                           [this] {
                               QQuickItem *home = shown(&m_window, QStringLiteral("homePage"));
                               return home && shown(home, QStringLiteral("preview"));
                           }) &&
                   settled();
        if (name == u"import")
            return openImportWizard() && settled();
        if (name == u"library")
            return click(QStringLiteral("library")) &&
                   waitFor(QStringLiteral("the library's list"),
                           [this] { return shown(&m_window, QStringLiteral("transcriptionTable")); }) &&
                   settled();
        if (name == u"folder")
            return openFolder() && settled();
        if (name == u"editor")
            return openInLibrary(kSong) &&
                   waitFor(QStringLiteral("the chart editor with its page"),
                           [this] { return editorReady(); }) &&
                   settled();
        if (name == u"stems") {
            if (!openInLibrary(kSong) ||
                !waitFor(QStringLiteral("the chart editor with its page"), [this] { return editorReady(); }))
                return false;
            // The editor's "Stems" tool.
            QQuickItem *workspace = shown(&m_window, QStringLiteral("transcriptionWorkspace"));
            QObject *editor = workspace->property("screenItem").value<QObject *>();
            if (!editor || !QMetaObject::invokeMethod(editor, "showStems"))
                return fail(QStringLiteral("the chart editor has no way to the stems"));
            return waitFor(QStringLiteral("the stems studio with its waveforms"),
                           [this] { return stemsReady(); }) &&
                   settled();
        }
        if (name == u"reader")
            return openInLibrary(kScoreOnly) &&
                   waitFor(QStringLiteral("the score reader with its pages"),
                           [this] { return readerReady(); }) &&
                   settled();
        if (name == u"settings")
            return click(QStringLiteral("settings")) &&
                   waitFor(QStringLiteral("settings"),
                           [this] { return shown(&m_window, QStringLiteral("settingsPage")); }) &&
                   settled();
        return fail(QStringLiteral("no screen named ") + name);
    }

    // A new folder made as the new-folder sheet makes it, the song put in it, and the folder opened
    // as its card's tap opens it.
    bool openFolder()
    {
        ProjectStore *library = store();
        const QString song = projectID(kSong);
        if (!library || song.isEmpty())
            return fail(QStringLiteral("the library does not list \"%1\"").arg(QLatin1String(kSong)));
        if (!click(QStringLiteral("projects")) || !waitFor(QStringLiteral("the projects page"), [this] {
                return shown(&m_window, QStringLiteral("projectsPage"));
            }))
            return false;
        library->setDraftProjectName(QStringLiteral("Rehearsals"));
        library->createProject();
        const QString folder = library->selectedCollectionIDText();
        if (folder.isEmpty())
            return fail(QStringLiteral("no folder was made: ") + library->status());
        library->toggle(song, folder);
        // The card's tap calls the page's open(folderID).
        QObject *page = shown(&m_window, QStringLiteral("projectsPage"));
        if (!QMetaObject::invokeMethod(page, "open", Q_ARG(QString, folder)) &&
            !QMetaObject::invokeMethod(page, "open", Q_ARG(QVariant, folder)))
            return fail(QStringLiteral("the projects page could not open the folder"));
        return waitFor(QStringLiteral("the folder's page"), [this] {
            QQuickItem *page = shown(&m_window, QStringLiteral("folderView"));
            return page && shown(page, QStringLiteral("folderRow"));
        });
    }

    QObject *importSheet() const
    {
        return m_window.findChild<QObject *>(QStringLiteral("importWizardSheet"));
    }

    // The import sheet as home's "choose a song" opens it, its first step's clip playing.
    bool openImportWizard()
    {
        QObject *content = contentView();
        QObject *model = content ? content->property("model").value<QObject *>() : nullptr;
        if (!model || !importSheet())
            return fail(QStringLiteral("the workspace has no import sheet"));
        model->setProperty("showImportWizard", true);
        return waitFor(QStringLiteral("the import sheet with its clip playing"), [this] {
            QQuickItem *panel = shown(&m_window, QStringLiteral("visualPanel"));
            auto *clip = panel ? panel->findChild<LoopingVideoPlayer *>() : nullptr;
            return importSheet()->property("opened").toBool() && clip && clip->found() &&
                   clip->player()->position() > 0;
        });
    }

    // Closed by its close button.
    bool closeImportWizard()
    {
        QObject *close = shown(&m_window, QStringLiteral("closeButton"));
        if (!close || !QMetaObject::invokeMethod(close, "clicked"))
            return fail(QStringLiteral("the import sheet has no close button"));
        return waitFor(QStringLiteral("home without the import sheet"),
                       [this] { return !importSheet()->property("visible").toBool(); });
    }

    // The screen shows: it settles in the application's own event loop, not in a waiting loop of
    // ours, which would hold back the deletion of the page it replaced (and a frame with it).
    bool settled()
    {
        QTimer::singleShot(m_settleMs, &m_window, [this] {
            say(QStringLiteral("shown %1|%2x%3")
                    .arg(screen().phases.at(m_phase))
                    .arg(m_window.width())
                    .arg(m_window.height()));
        });
        return true;
    }

    const Screen &screen() const { return *m_screens.at(m_screenIndex); }

    // The next screen, or the one later phase of a screen there is: home once the new user has
    // closed the quick guide.
    bool next()
    {
        if (++m_phase < screen().phases.size())
            return (QLatin1String(screen().name) == u"import" ? closeImportWizard() : closeTour()) &&
                   settled();
        ++m_screenIndex;
        m_phase = 0;
        return reach();
    }

    void readInput()
    {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            m_input->setEnabled(false);
            m_window.close();
            return;
        }
        m_pending += QByteArray(buffer, got);
        while (m_pending.contains('\n')) {
            const QByteArray line = m_pending.left(m_pending.indexOf('\n')).trimmed();
            m_pending.remove(0, m_pending.indexOf('\n') + 1);
            if (line == "frames")
                say(QStringLiteral("frames %1").arg(m_frames.load()));
            else if (line == "next" &&
                     (m_phase + 1 < screen().phases.size() || m_screenIndex + 1 < m_screens.size()))
                QTimer::singleShot(0, &m_window, [this] {
                    if (!next())
                        QCoreApplication::exit(1);
                });
            else if (line == "next")
                m_window.close();
        }
    }

    QQuickWindow &m_window;
    std::vector<const Screen *> m_screens;
    int m_settleMs;
    std::size_t m_screenIndex = 0;
    qsizetype m_phase = 0;
    std::atomic<int> m_frames{0};
    QSocketNotifier *m_input = nullptr;
    QByteArray m_pending;
};

// The application as its entry makes it, driven to each of `screens` in turn.
int runScreens(int argc, char **argv, std::vector<const Screen *> screens, int settleMs)
{
    AppLaunch::beforeApplication();
    QApplication app(argc, argv);
    const LaunchedApp launched;
    QQuickWindow *window = launched.window();
    if (!window) {
        say(QStringLiteral("failed the window was not made"));
        return 1;
    }
    Driver driver(*window, std::move(screens), settleMs);
    QTimer::singleShot(0, window, [&driver] { driver.start(); });
    return app.exec();
}

struct Task {
    QString name;
    qint64 ticks = 0;
};

// CPU time so far (user and system, in clock ticks) of every thread of a process and of every
// process below it, and of the process as a whole (its ended threads included).
struct Sample {
    qint64 processTicks = 0;
    std::map<int, Task> threads;
    std::map<int, Task> descendants;
};

// The name and utime + stime of a /proc stat line; none when it cannot be read.
std::optional<Task> readStat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    // After the name: state (field 3) … utime (14), stime (15).
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return Task{QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                fields[11].toLongLong() + fields[12].toLongLong()};
}

QList<int> childrenOf(int pid)
{
    QList<int> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &child : file.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    children.append(child.trimmed().toInt());
    }
    return children;
}

Sample sample(int pid)
{
    Sample s;
    if (const auto whole = readStat(QStringLiteral("/proc/%1/stat").arg(pid)))
        s.processTicks = whole->ticks;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (const auto task = readStat(tasks.filePath(tid + QStringLiteral("/stat"))))
            s.threads[tid.toInt()] = *task;
    QList<int> pending = childrenOf(pid);
    while (!pending.isEmpty()) {
        const int child = pending.takeFirst();
        if (const auto process = readStat(QStringLiteral("/proc/%1/stat").arg(child)))
            s.descendants[child] = *process;
        pending += childrenOf(child);
    }
    return s;
}

// Ticks in the window of each task: a task that began in the window counts whole.
std::map<int, Task> spent(const std::map<int, Task> &before, const std::map<int, Task> &after)
{
    std::map<int, Task> result;
    for (const auto &[id, task] : after) {
        const auto earlier = before.find(id);
        result[id] = {task.name, task.ticks - (earlier != before.end() ? earlier->second.ticks : 0)};
    }
    return result;
}

bool isMediaThread(const QString &name)
{
    return name.contains(u":src") || name.contains(u":sink") || name.startsWith(u"videoQueue") ||
           name.startsWith(u"multiqueue");
}

struct Row {
    QString phase;
    QString problem;
    double totalMs = 0, appMs = 0, mainMs = 0, renderMs = 0, mediaMs = 0, webMs = 0, otherChildrenMs = 0;
    int frames = 0;
    QString load;
    QString busiest;
    QString children;
};

Row figures(int pid, const Sample &before, const Sample &after)
{
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    Row row;
    row.appMs = double(after.processTicks - before.processTicks) * msPerTick;
    std::map<QString, std::pair<double, int>> byName; // ms and thread count
    for (const auto &[tid, task] : spent(before.threads, after.threads)) {
        const double ms = double(task.ticks) * msPerTick;
        // Mesa's software rasteriser draws for the render thread on one thread per core.
        const bool rasteriser = task.name.startsWith(u"llvmpipe");
        const QString name = tid == pid   ? QStringLiteral("main thread")
                             : rasteriser ? QStringLiteral("llvmpipe")
                                          : task.name;
        if (tid == pid)
            row.mainMs += ms;
        if (task.name == u"QSGRenderThread" || rasteriser)
            row.renderMs += ms;
        if (isMediaThread(task.name))
            row.mediaMs += ms;
        byName[name].first += ms;
        ++byName[name].second;
    }
    std::map<QString, std::pair<double, int>> childrenByName;
    for (const auto &[child, task] : spent(before.descendants, after.descendants)) {
        const double ms = double(task.ticks) * msPerTick;
        if (task.name.startsWith(u"QtWebEngine"))
            row.webMs += ms;
        else
            row.otherChildrenMs += ms;
        childrenByName[task.name].first += ms;
        ++childrenByName[task.name].second;
    }
    // The process's own count and its threads' are rounded apart; ended threads are only in the first.
    double threadsMs = 0;
    for (const auto &[name, value] : byName)
        threadsMs += value.first;
    row.appMs = std::max(row.appMs, threadsMs);
    row.totalMs = row.appMs + row.webMs + row.otherChildrenMs;

    const auto listed = [](const std::map<QString, std::pair<double, int>> &names, int most) {
        std::vector<std::pair<QString, std::pair<double, int>>> sorted(names.begin(), names.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
        QStringList parts;
        for (const auto &[name, value] : sorted) {
            if (parts.size() == most || value.first < 0.5)
                break;
            parts << QStringLiteral("%1%2 %3")
                         .arg(name, value.second > 1 ? QStringLiteral(" ×%1").arg(value.second) : QString())
                         .arg(value.first, 0, 'f', 0);
        }
        return parts.join(QStringLiteral(", "));
    };
    row.busiest = listed(byName, 6);
    row.children = listed(childrenByName, 4);
    return row;
}

void printHeader(int windowMs, int settleMs)
{
    std::printf(
        "CPU time at rest, in ms over a %g s window, of the application opened over a new home in a "
        "1440x900 window, %s, each screen left %g s to settle after it "
        "showed (app: the application's process, every thread; main: its main thread; render: "
        "QSGRenderThread and the GL rasteriser's threads (llvmpipe); media: the video player's GStreamer "
        "threads; web: the web engine's "
        "processes; frames: frames the window drew in the window; load: the 1-minute load average "
        "after it)\n",
        windowMs / 1000.0,
        bench::quick() ? "the screens that start alike in one process" : "one fresh process per screen",
        settleMs / 1000.0);
    std::printf("%-26s %6s %6s %6s %6s %6s %6s %6s %5s  %s\n", "screen", "total", "app", "main", "render",
                "media", "web", "frames", "load", "busiest threads of the application, ms");
}

void printRow(const Row &row)
{
    if (!row.problem.isEmpty()) {
        std::printf("%-26s NOT REACHED: %s\n", qPrintable(row.phase), qPrintable(row.problem));
        return;
    }
    std::printf("%-26s %6.0f %6.0f %6.0f %6.0f %6.0f %6.0f %6d %5s  %s\n", qPrintable(row.phase), row.totalMs,
                row.appMs, row.mainMs, row.renderMs, row.mediaMs, row.webMs, row.frames, qPrintable(row.load),
                qPrintable(row.busiest));
    if (!row.children.isEmpty())
        std::printf("%-26s %s\n", "",
                    qPrintable(QStringLiteral("  processes it started, ms: ") + row.children));
    std::fflush(stdout);
}

// One process for `screens` (alike in preview mode and library): started over a new home, each
// phase measured when it says it shows.
class Child {
public:
    Child(const QString &program, std::vector<const Screen *> screens, int settleMs)
        : m_screens(std::move(screens))
    {
        const Screen &first = *m_screens.front();
        QStringList names;
        for (const Screen *screen : m_screens) {
            names << QLatin1String(screen->name);
            m_phases += screen->phases;
        }
        m_names = names.join(u',');
        const QString home = m_home.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, sub] : kHomeFolders) {
            const QString path = *sub ? QDir(home).filePath(QLatin1String(sub)) : home;
            QDir().mkpath(path);
            env.insert(QLatin1String(name), path);
        }
        // A new user's copy: no identity configuration and no update feed of a development run.
        for (const char *name :
             {"BRISOLA_IDENTITY_CONFIG", "BRISOLA_UPDATE_FEED_URL", "BRISOLA_UPDATE_PUBLIC_KEY"})
            env.remove(QLatin1String(name));
        if (first.library)
            writeLibrary(env.value(QStringLiteral("XDG_DATA_HOME")));
        m_log = QDir(home).filePath(QStringLiteral("messages.txt"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(m_log);
        QStringList arguments{QStringLiteral("--screen"), m_names, QStringLiteral("--settle-ms"),
                              QString::number(settleMs)};
        if (first.preview)
            arguments << QStringLiteral("--ui-preview");
        m_process.start(program, arguments);
        m_process.waitForStarted(30000);
    }

    ~Child()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000)) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Every phase of the screen, measured over `windowMs`.
    std::vector<Row> measure(int windowMs)
    {
        std::vector<Row> rows;
        for (qsizetype phase = 0; phase < m_phases.size(); ++phase) {
            Row row;
            row.phase = m_phases.at(phase);
            if (phase > 0)
                send("next");
            const QByteArray answer = readLine(kReachTimeoutMs + 30000);
            if (!answer.startsWith("shown ")) {
                row.problem =
                    answer.startsWith("failed ") ? QString::fromUtf8(answer.mid(7)) : problem(answer);
                rows.push_back(row);
                return rows;
            }
            const int pid = int(m_process.processId());
            const Sample before = sample(pid);
            const int framesBefore = frames();
            QThread::msleep(static_cast<unsigned long>(windowMs));
            const int framesAfter = frames();
            const Sample after = sample(pid);
            if (m_process.state() != QProcess::Running) {
                row.problem = problem("the process ended in the window");
                rows.push_back(row);
                return rows;
            }
            Row measured = figures(pid, before, after);
            measured.phase = row.phase;
            // A display too small for the window makes it smaller, and the figures are for that size.
            const QByteArray size = answer.mid(answer.indexOf('|') + 1);
            if (size != "1440x900")
                measured.phase += QStringLiteral(" (%1)").arg(QString::fromLatin1(size));
            measured.frames = framesAfter - framesBefore;
            measured.load = loadAverage().section(u' ', 0, 0);
            rows.push_back(measured);
        }
        send("next");
        return rows;
    }

private:
    void send(const char *line)
    {
        m_process.write(QByteArray(line) + '\n');
        m_process.waitForBytesWritten(5000);
    }

    QByteArray readLine(int timeoutMs)
    {
        // Only this program's lines count; anything else on the output is passed over.
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (!m_process.canReadLine()) {
                if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                    return {};
                m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
            }
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("shown ") || line.startsWith("failed ") || line.startsWith("frames "))
                return line;
        }
    }

    int frames()
    {
        send("frames");
        const QByteArray answer = readLine(10000);
        return answer.startsWith("frames ") ? answer.mid(7).toInt() : -1;
    }

    // What the process said last, for a screen that never showed.
    QString problem(const QByteArray &answer)
    {
        QString text =
            answer.isEmpty() ? QStringLiteral("no answer from the process") : QString::fromUtf8(answer);
        if (m_process.state() != QProcess::Running)
            text += QStringLiteral(" (it ended with %1)").arg(m_process.exitCode());
        QFile log(m_log);
        if (log.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = log.readAll().split('\n');
            std::fprintf(stderr, "--- the last messages of the %s process:\n", qPrintable(m_names));
            for (qsizetype i = std::max<qsizetype>(0, lines.size() - 30); i < lines.size(); ++i)
                std::fprintf(stderr, "%s\n", lines[i].constData());
        }
        return text;
    }

    std::vector<const Screen *> m_screens;
    QString m_names;
    QStringList m_phases;
    QTemporaryDir m_home;
    QString m_log;
    QProcess m_process;
};

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const qsizetype screenAt = arguments.indexOf(QStringLiteral("--screen"));
    if (screenAt >= 0 && screenAt + 1 < arguments.size()) {
        const qsizetype settleAt = arguments.indexOf(QStringLiteral("--settle-ms"));
        const int settleMs =
            settleAt >= 0 && settleAt + 1 < arguments.size() ? arguments.at(settleAt + 1).toInt() : 0;
        std::vector<const Screen *> chosen;
        for (const QString &name : arguments.at(screenAt + 1).split(u',')) {
            const auto found =
                std::find_if(screens().begin(), screens().end(),
                             [&name](const Screen &screen) { return name == QLatin1String(screen.name); });
            if (found == screens().end()) {
                std::fprintf(stderr, "screens_idle_bench: no screen named %s\n", qPrintable(name));
                return 2;
            }
            chosen.push_back(&*found);
        }
        return runScreens(argc, argv, std::move(chosen), settleMs);
    }

    QCoreApplication app(argc, argv);
    const int windowMs = bench::sized(10000, 500);
    const int settleMs = bench::sized(3000, 0);
    // Each screen in a fresh process; a quick run, which only shows that every screen is still
    // reached, goes through the screens that start alike in one process.
    std::vector<std::vector<const Screen *>> processes;
    for (const Screen &screen : screens()) {
        if (!arguments.isEmpty() &&
            std::none_of(arguments.begin(), arguments.end(), [&screen](const QString &name) {
                return QLatin1String(screen.name).contains(name, Qt::CaseInsensitive);
            }))
            continue;
        const bool alike = !processes.empty() && processes.back().front()->preview == screen.preview &&
                           processes.back().front()->library == screen.library && screen.phases.size() == 1 &&
                           processes.back().back()->phases.size() == 1;
        if (bench::quick() && alike)
            processes.back().push_back(&screen);
        else
            processes.push_back({&screen});
    }
    printHeader(windowMs, settleMs);
    bool allReached = true;
    for (const auto &process : processes) {
        Child child(QCoreApplication::applicationFilePath(), process, settleMs);
        for (const Row &row : child.measure(windowMs)) {
            allReached = allReached && row.problem.isEmpty();
            printRow(row);
        }
    }
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    return allReached ? 0 : 1;
}
