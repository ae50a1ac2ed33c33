// The real application binary, started in preview mode on an X display with a temporary home and
// a seeded library, as a user would start it.
#include "ChildProcesses.h"
#include "HeardSound.h"
#include "HungSocket.h"
#include "LibraryTestSupport.h"
#include "SoundServer.h"
#include "TestHome.h"
#include "TestLoop.h"
#include "engine/EngineClient.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cmath>
#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace brisola::test;

namespace {

// The position of the application's 1440 x 900 window on the screen, from the X server's tree.
std::optional<QPoint> windowOrigin()
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!info.waitForFinished(5000))
        return std::nullopt;
    static const QRegularExpression geometry(
        QStringLiteral(R"(1440x900[+-]-?\d+[+-]-?\d+\s+([+-]-?\d+)([+-]-?\d+))"));
    const QRegularExpressionMatch match =
        geometry.match(QString::fromLocal8Bit(info.readAllStandardOutput()));
    if (!match.hasMatch())
        return std::nullopt;
    return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
}

// The application window's place and size on the screen, from the X server's tree.
std::optional<QRect> windowGeometry()
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!info.waitForFinished(5000))
        return std::nullopt;
    static const QRegularExpression geometry(QStringLiteral(
        R"(\("brisola" "Brisola"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+([+-]-?\d+)([+-]-?\d+))"));
    const QRegularExpressionMatch match =
        geometry.match(QString::fromLocal8Bit(info.readAllStandardOutput()));
    if (!match.hasMatch())
        return std::nullopt;
    return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                 match.captured(2).toInt());
}

// How a rectangle of the shot is shaded: its brightest grey, and how many of its pixels are paper
// white and how many are darker than `inkLevel`.
struct Shades {
    int brightest = 0;
    int paper = 0;
    int ink = 0;
};
Shades shadesIn(const QImage &shot, QRect area, int inkLevel)
{
    Shades shades;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = shot.valid(x, y) ? qGray(shot.pixel(x, y)) : 0;
            shades.brightest = std::max(shades.brightest, grey);
            shades.paper += grey > 250 ? 1 : 0;
            shades.ink += grey < inkLevel ? 1 : 0;
        }
    }
    return shades;
}

// A one-page chart PDF: a title over rows of chord names on staves.
void writeChartPDF(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.setFont(QFont(QStringLiteral("Sans"), 22, QFont::Bold));
    painter.drawText(QRect(0, 40, page.width(), 40), Qt::AlignHCenter, QStringLiteral("Blue Bossa"));
    painter.setFont(QFont(QStringLiteral("Sans"), 11));
    for (int row = 0; row < 9; ++row) {
        const int y = 110 + row * 75;
        for (int bar = 0; bar < 4; ++bar)
            painter.drawText(60 + bar * 120, y, QStringLiteral("Cm7"));
        for (int line = 0; line < 5; ++line)
            painter.drawLine(60, y + 12 + line * 4, page.width() - 60, y + 12 + line * 4);
    }
}

// The X screen as the user sees it (the test's own Qt may run on another platform), or the part
// of it in `area`.
QImage screenShot(std::optional<QRect> area = std::nullopt)
{
    QStringList arguments{QStringLiteral("-window"), QStringLiteral("root")};
    if (area)
        arguments << QStringLiteral("-crop")
                  << QStringLiteral("%1x%2+%3+%4")
                         .arg(area->width())
                         .arg(area->height())
                         .arg(area->x())
                         .arg(area->y());
    QProcess grab;
    grab.start(QStringLiteral("import"), arguments << QStringLiteral("png:-"));
    if (!grab.waitForFinished(testTimeLimitMs()))
        return {};
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

// A click of the pointer at a point of the screen, through the X server as a user's would be.
bool clickAt(QPoint point)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(point.x()),
                              QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

// A drawn chart sheet inside a rectangle of the shot: mostly white paper with some ink (staff
// lines, chords, title) on it.
bool showsASheet(const QImage &shot, QRect area)
{
    int ink = 0;
    int paper = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = shot.valid(x, y) ? qGray(shot.pixel(x, y)) : 0;
            ink += grey < 100 ? 1 : 0;
            paper += grey > 250 ? 1 : 0;
        }
    }
    const int all = area.width() * area.height();
    return ink > 300 && ink < all / 10 && paper > all * 3 / 4;
}

// An X server of its own, so that the clicks reach only this test's window; DISPLAY and
// XAUTHORITY name it for the programs started while it lives. It is started the way the suite's
// own server is (xvfb-run: a free number from 99 up, and a cookie), which a bare Xvfb on the
// first free number did not match on every machine: a client was once refused on it.
// The server does not reset when its last client leaves: a reset rebuilds it (the keyboard map
// compiled anew among the rest) right after the readiness probe disconnects, so the server probed
// would not be the one the application meets, and a reset that fails takes the server down.
class PrivateDisplay {
public:
    explicit PrivateDisplay(QSize screen = QSize(1600, 1200))
        : m_savedDisplay(qgetenv("DISPLAY")), m_savedAuthority(qgetenv("XAUTHORITY"))
    {
        const QString serverOptions =
            QStringLiteral("-screen 0 %1x%2x24 -noreset").arg(screen.width()).arg(screen.height());
        if (!m_log.open())
            return;
        // The command prints where the server is, then holds it until its input closes.
        m_server.start(QStringLiteral("xvfb-run"),
                       {QStringLiteral("-a"), QStringLiteral("-e"), m_log.fileName(), QStringLiteral("-s"),
                        serverOptions, QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral(R"(echo "$DISPLAY $XAUTHORITY"; exec cat)")});
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray line;
        waitUntil([&] {
            line += m_server.readAllStandardOutput();
            return line.contains('\n') || m_server.state() != QProcess::Running;
        });
        const QList<QByteArray> where = line.trimmed().split(' ');
        if (!line.contains('\n') || where.size() != 2)
            return;
        qputenv("DISPLAY", where[0]);
        qputenv("XAUTHORITY", where[1]);
        // The server's own process, named by its lock file, so that its end can be awaited.
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(QString::fromLatin1(where[0].mid(1))));
        if (lock.open(QIODevice::ReadOnly)) {
            const qint64 pid = lock.readAll().trimmed().toLongLong();
            const QList<ProcessRecord> below = descendantProcesses(m_server.processId());
            for (const ProcessRecord &process : below)
                if (process.pid == pid)
                    m_serverProcess = process;
        }
        // Ready means a client was served.
        const bool serves = waitUntil([&] {
            QProcess probe;
            probe.start(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
            return (probe.waitForFinished(5000) && probe.exitCode() == 0) ||
                   m_server.state() != QProcess::Running;
        });
        if (serves && m_server.state() == QProcess::Running)
            m_name = where[0];
    }
    ~PrivateDisplay()
    {
        qputenv("DISPLAY", m_savedDisplay);
        qputenv("XAUTHORITY", m_savedAuthority);
        // Closing the input ends the held command, and xvfb-run then stops its server, without
        // waiting for it: the next test's server must not meet this one still going.
        m_server.closeWriteChannel();
        if (!m_server.waitForFinished(testTimeLimitMs()))
            m_server.kill();
        if (m_serverProcess.pid > 0)
            waitUntil([&] { return !stillRuns(m_serverProcess); });
    }
    bool isReady() const { return !m_name.isEmpty(); }
    // What xvfb-run and the server said, and whether the server still runs, for a failure's message.
    std::string said()
    {
        m_log.seek(0);
        return QString::fromLocal8Bit(m_server.readAllStandardError() + m_log.readAll()).toStdString() +
               (m_serverProcess.pid > 0 && !stillRuns(m_serverProcess) ? " (the X server has ended)" : "");
    }

private:
    QByteArray m_savedDisplay;
    QByteArray m_savedAuthority;
    QByteArray m_name;
    QTemporaryFile m_log;
    ProcessRecord m_serverProcess;
    QProcess m_server;
};

bool near(QColor seen, QColor expected)
{
    return std::abs(seen.red() - expected.red()) <= 12 && std::abs(seen.green() - expected.green()) <= 12 &&
           std::abs(seen.blue() - expected.blue()) <= 12;
}

// Opens the library's song in the chart editor: the sidebar's "Library", then, once it is selected,
// the song's row, until the editor's page is drawn (the page's grey ground on both sides of a sheet
// with its staff). Returns the window's origin then, or nothing if the application ended first;
// `shot` keeps the last screen seen.
std::optional<QPoint> openSongInEditor(const QProcess &app, QImage &shot)
{
    const QColor accent = QColor::fromRgbF(0.004f, 0.918f, 0.988f);
    const QColor ground(244, 246, 248);
    std::optional<QPoint> origin;
    const bool editing = waitUntil([&] {
        if (app.state() != QProcess::Running)
            return true;
        origin = windowOrigin();
        if (!origin)
            return false;
        shot = screenShot();
        const auto onGround = [&](QPoint p) {
            const QColor seen = shot.pixelColor(*origin + p);
            return std::abs(seen.red() - ground.red()) <= 2 && std::abs(seen.green() - ground.green()) <= 2 &&
                   std::abs(seen.blue() - ground.blue()) <= 2;
        };
        if (onGround(QPoint(345, 461)) && onGround(QPoint(1250, 461)) &&
            showsASheet(shot, QRect(560, 150, 520, 250).translated(*origin)))
            return true;
        const QPoint library = *origin + QPoint(92, 257);
        clickAt(near(shot.pixelColor(library), accent) ? *origin + QPoint(518, 282) : library);
        return false;
    });
    return editing && app.state() == QProcess::Running ? origin : std::nullopt;
}

} // namespace

TEST(Startup, previewOpensTheWorkspaceWithTheSidebarOverTheSeededLibrary)
{
    const TestHome home;
    const QString library = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    for (const char *name : {"First Song", "Second Song", "Third Song"})
        makeFolder(library, QString::fromLatin1(name), {QString::fromLatin1(name) + ".pdf"});
    // A user who has been through the quick guide, so the workspace shows without it.
    QSettings(QDir(home.configHome()).filePath(QStringLiteral("Brisola/Brisola.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("beta.tour.completed.v1"), true);

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRISOLA_NO_ANIMATIONS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(BRISOLA_APP_BINARY), {QStringLiteral("--ui-preview")});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The selected Home row (accent), the sidebar's own ground (soft) and the page (white).
    const QColor accent = QColor::fromRgbF(0.004f, 0.918f, 0.988f);
    const QColor soft = QColor::fromRgbF(0.956f, 0.984f, 0.988f);
    QImage shot;
    std::optional<QPoint> origin;
    const bool shown = waitUntil([&] {
        origin = windowOrigin();
        if (!origin || app.state() != QProcess::Running)
            return false;
        shot = screenShot();
        const QPoint o = *origin;
        return near(shot.pixelColor(o + QPoint(180, 147)), accent) &&
               near(shot.pixelColor(o + QPoint(150, 420)), soft) &&
               near(shot.pixelColor(o + QPoint(900, 600)), Qt::white);
    });
    // The launch's own identity check may print after the first frame: wait for it, not a time.
    QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    waitUntil([&] {
        errors += QString::fromLocal8Bit(app.readAllStandardError());
        return errors.count(QStringLiteral("authentication will remain unavailable")) >= 2 ||
               app.state() != QProcess::Running;
    });
    app.kill();
    app.waitForFinished(5000);
    if (qEnvironmentVariableIsSet("BRISOLA_STARTUP_SHOT"))
        shot.save(qEnvironmentVariable("BRISOLA_STARTUP_SHOT"));
    ASSERT_TRUE(shown) << errors.toStdString() << " origin " << (origin ? origin->x() : -1) << ","
                       << (origin ? origin->y() : -1);
    // The library was read: the root view's first appearance scans it; no QML error on the way.
    EXPECT_FALSE(errors.contains(QStringLiteral("qrc:"))) << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("authentication will remain unavailable")), 2)
        << errors.toStdString();
}

TEST(Startup, asRootTheChartEditorOpensWithoutWebEngineFlagsGivenAndSaysSoOnce)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to run as root";
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
        << "xdotool is missing (scripts/install-deps installs it)";
    PrivateDisplay display;
    ASSERT_TRUE(display.isReady()) << display.said();
    const TestHome home;
    const QString song = makeFolder(QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library")),
                                    QStringLiteral("Song"), {QStringLiteral("Song.pdf")});
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("chart/full.brizchart")),
                            QDir(song).filePath(QStringLiteral("chart.brizchart"))));
    QSettings(QDir(home.configHome()).filePath(QStringLiteral("Brisola/Brisola.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("beta.tour.completed.v1"), true);

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.insert(QStringLiteral("BRISOLA_NO_ANIMATIONS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(BRISOLA_APP_BINARY), {QStringLiteral("--ui-preview")});
    ASSERT_TRUE(app.waitForStarted(10000));

    QImage shot;
    const bool shown = openSongInEditor(app, shot).has_value();
    const bool running = app.state() == QProcess::Running;
    app.kill();
    app.waitForFinished(5000);
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    if (qEnvironmentVariableIsSet("BRISOLA_STARTUP_SHOT"))
        shot.save(qEnvironmentVariable("BRISOLA_STARTUP_SHOT"));
    ASSERT_TRUE(running) << "the application ended: " << errors.toStdString() << display.said();
    ASSERT_TRUE(shown) << "no chart page drawn: " << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("--no-sandbox")), 1) << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("runs as root")), 1) << errors.toStdString();
}

// On a screen smaller than the window's own size the window opens at the screen's size, so the top
// bar's last controls are on the screen; there the import sheet dims the chart preview below it
// like the rest of the page.
TEST(Startup, onASmallScreenTheWindowFitsAndTheImportSheetDimsThePreviewBelowIt)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
        << "xdotool is missing (scripts/install-deps installs it)";
    const QSize screen(1024, 700);
    PrivateDisplay display(screen);
    ASSERT_TRUE(display.isReady()) << display.said();
    const TestHome home;
    const QString song = makeFolder(QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library")),
                                    QStringLiteral("Blue Bossa"), {});
    writeChartPDF(QDir(song).filePath(QStringLiteral("Blue Bossa.pdf")));
    QSettings(QDir(home.configHome()).filePath(QStringLiteral("Brisola/Brisola.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("beta.tour.completed.v1"), true);

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRISOLA_NO_ANIMATIONS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The window's own renderer, as on the user's desktop.
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(BRISOLA_APP_BINARY), {QStringLiteral("--ui-preview")});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The home page's chart preview at rest, and the strip below the sheet, where the preview's
    // lower part shows wherever the carousel has it.
    const QRect previewShown(390, 560, 320, 130);
    const QRect belowSheet(80, 664, 860, 34);
    std::optional<QRect> window;
    QImage shot;
    const bool previewed = waitUntil([&] {
        window = windowGeometry();
        if (!window || app.state() != QProcess::Running)
            return false;
        shot = screenShot();
        const Shades page = shadesIn(shot, previewShown.translated(window->topLeft()), 160);
        return page.paper > previewShown.width() * previewShown.height() * 3 / 4 && page.ink > 100;
    });
    const auto finish = [&] {
        app.kill();
        app.waitForFinished(5000);
        if (qEnvironmentVariableIsSet("BRISOLA_STARTUP_SHOT"))
            shot.save(qEnvironmentVariable("BRISOLA_STARTUP_SHOT"));
        return QString::fromLocal8Bit(app.readAllStandardError()).toStdString();
    };
    ASSERT_TRUE(window) << finish() << display.said();
    if (window->size() != screen || !previewed) {
        const std::string errors = finish();
        FAIL() << "a window of " << window->width() << "x" << window->height() << " on a screen of "
               << screen.width() << "x" << screen.height() << ", preview drawn: " << previewed << "; "
               << errors;
    }

    // The drop zone's arrow opens the sheet; the page's white around it turns grey.
    clickAt(window->topLeft() + QPoint(862, 366));
    const bool dimmed = waitUntil([&] {
        shot = screenShot();
        return qGray(shot.pixel(window->topLeft() + QPoint(990, 300))) < 200 &&
               qGray(shot.pixel(window->topLeft() + QPoint(660, 130))) > 250;
    });
    const Shades below = shadesIn(shot, belowSheet.translated(window->topLeft()), 130);
    const std::string errors = finish();
    ASSERT_TRUE(dimmed) << "the sheet did not open over a dimmed page: " << errors;
    EXPECT_GT(below.ink, 20) << "the preview is not below the sheet";
    // White paper under the sheet's 28 % dimming is 184; anything brighter is drawn above it.
    EXPECT_LE(below.brightest, 190) << errors;
}

// A sound server that takes connections and never answers holds up no window: with one, the
// application shows its first window (over a new home, with its looping videos made) as soon as
// with a live server. A wait on the hung server ends only when the sound library gives up on it,
// 30 s later, and needs a connection to it; a slow machine makes none.
TEST(Startup, aSoundServerThatNeverAnswersHoldsUpNoWindow)
{
    QTemporaryDir sockets;
    HungSocket hung(sockets.path() + QStringLiteral("/hung"));
    ASSERT_TRUE(hung.isListening());
    SoundServer live;
    if (!live.start())
        GTEST_SKIP() << "no PulseAudio server could be started";
    PrivateDisplay display;
    ASSERT_TRUE(display.isReady()) << display.said();
    constexpr qint64 kMarginMs = 15000;

    // From the start until the window is on the screen, or nothing where it did not come; the
    // probe starts before the window exists. `shown` runs the moment it is seen.
    struct Start {
        std::optional<qint64> windowAfter;
        std::string said;
    };
    const auto start = [&](const QString &server, const std::function<void()> &shown) {
        const TestHome home;
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), server);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        app.start(QStringLiteral(BRISOLA_APP_BINARY), {QStringLiteral("--ui-preview")});
        app.waitForStarted(testTimeLimitMs());
        Start result;
        const bool seen = waitUntil([&] {
            if (app.state() != QProcess::Running)
                return true;
            if (!windowOrigin())
                return false;
            result.windowAfter = clock.elapsed();
            shown();
            return true;
        });
        app.kill();
        app.waitForFinished(5000);
        result.said = QString::fromLocal8Bit(app.readAllStandardError()).toStdString();
        if (!seen)
            result.windowAfter.reset();
        return result;
    };
    const Start withLive = start(QStringLiteral("unix:") + live.socket, [] {});
    ASSERT_TRUE(withLive.windowAfter) << "no window with a live server: " << withLive.said << display.said();
    int reached = 0;
    const Start withHung = start(QStringLiteral("unix:") + sockets.path() + QStringLiteral("/hung"),
                                 [&] { reached = hung.taken(); });
    ASSERT_TRUE(withHung.windowAfter) << "no window with a server that never answers: " << withHung.said;
    const bool late = *withHung.windowAfter > *withLive.windowAfter + kMarginMs;
    EXPECT_FALSE(late && reached > 0)
        << "with a server that never answers the window came after " << *withHung.windowAfter
        << " ms, with a live one after " << *withLive.windowAfter
        << " ms, and the hung server was asked first: " << withHung.said;
}

namespace {

// One second of a 440 Hz tone: audio the editor can load.
std::vector<float> tone()
{
    const int rate = 44100;
    std::vector<float> samples(rate);
    for (int i = 0; i < rate; ++i)
        samples[std::size_t(i)] = 0.25f * float(std::sin(2 * M_PI * 440 * i / rate));
    return samples;
}

// The section titles of a chart file.
QStringList sectionTitles(const QString &chartPath)
{
    QFile file(chartPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray sections = QJsonDocument::fromJson(file.readAll()).object().value("sections").toArray();
    QStringList titles;
    for (const QJsonValue &section : sections)
        titles << section.toObject().value("title").toString();
    return titles;
}

QString describe(const QList<ProcessRecord> &processes)
{
    QStringList names;
    for (const ProcessRecord &process : processes)
        names << QStringLiteral("%1 (%2)").arg(process.program).arg(process.pid);
    return names.join(QStringLiteral(", "));
}

} // namespace

// A logout's SIGTERM ends the run as File > Quit does: the application exits by itself, an edit
// still waiting to be saved is written, and nothing it started (the analysis engine with what the
// engine spawned, the web engine's processes) outlives it.
TEST(Termination, sigtermEndsTheRunAsQuitDoesWithTheSaveWrittenAndNoProcessLeft)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
        << "xdotool is missing (scripts/install-deps installs it)";
    PrivateDisplay display;
    ASSERT_TRUE(display.isReady()) << display.said();
    const TestHome home;
    const QString song = makeFolder(QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library")),
                                    QStringLiteral("Song"), {});
    const QString chart = QDir(song).filePath(QStringLiteral("chart.brizchart"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("chart/full.brizchart")), chart));
    ASSERT_TRUE(writeWav(QDir(song).filePath(QStringLiteral("Song.wav")), 44100, 1, tone()));
    ASSERT_FALSE(sectionTitles(chart).contains(QStringLiteral("INTRO")));
    QSettings(QDir(home.configHome()).filePath(QStringLiteral("Brisola/Brisola.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("beta.tour.completed.v1"), true);
    // The engine the application finds in the user's data folder: the fake one, which spawns a
    // process of its own and keeps the analysis it is asked for unanswered.
    const QString engine =
        QDir(home.dataHome())
            .filePath(QStringLiteral("Brisola/Engine/BrisolaEngine.bundle/Contents/Resources"));
    writeFile(QDir(engine).filePath(QStringLiteral("scripts/BZRunServer.sh")),
              "#!/bin/sh\nexec '" BRISOLA_FAKE_ENGINE "' BZServer \"$@\"\n");
    QFile(QDir(engine).filePath(QStringLiteral("scripts/BZRunServer.sh")))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(QDir(engine).filePath(QStringLiteral("models")));
    writeFile(QDir(engine).filePath(QStringLiteral("fake-engine.json")),
              R"({"replyDelayMs": 290000, "spawnChild": true})");

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRISOLA_NO_ANIMATIONS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(BRISOLA_APP_BINARY), {QStringLiteral("--ui-preview")});
    ASSERT_TRUE(app.waitForStarted(10000));
    QList<ProcessRecord> started;
    const auto finish = [&] {
        // Whatever this test's run left behind is ended here, by its pid.
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        for (const ProcessRecord &process : started) {
            if (stillRuns(process))
                ::kill(pid_t(process.pid), SIGKILL);
        }
        return QString::fromLocal8Bit(app.readAllStandardError()).toStdString();
    };

    // The library's song opens in the chart editor, whose page the web engine draws.
    QImage shot;
    const std::optional<QPoint> origin = openSongInEditor(app, shot);
    const QColor accent = QColor::fromRgbF(0.004f, 0.918f, 0.988f);
    ASSERT_TRUE(origin) << "the chart editor did not open: " << finish() << display.said();

    // "Sections", "Analyze sections with AI", "Analyze and replace": the engine starts for the
    // analysis, which it keeps waiting.
    const QString records = QDir(engine).filePath(QStringLiteral("fake-engine-records"));
    const auto engineLaunched = [&] {
        return !QDir(records).entryList({QStringLiteral("launch-*.json")}, QDir::Files).isEmpty();
    };
    const QPoint sectionsButton = *origin + QPoint(1300, 846);
    const QPoint analyzeButton = *origin + QPoint(1170, 731);
    const QPoint replaceButton = *origin + QPoint(700, 500);
    const QPoint addButton = *origin + QPoint(1380, 692);
    const auto shows = [&](QPoint point, QColor color) {
        return [&, point, color] {
            return near(screenShot().pixelColor(point), color) || app.state() != QProcess::Running;
        };
    };
    // One click at a time, each once the screen shows what it made.
    const bool docked = clickAt(sectionsButton) && waitUntil(shows(analyzeButton, accent));
    const bool confirming = docked && clickAt(analyzeButton) && waitUntil(shows(replaceButton, accent));
    const bool asked = confirming && clickAt(replaceButton) &&
                       waitUntil([&] { return engineLaunched() || app.state() != QProcess::Running; });
    ASSERT_TRUE(asked && engineLaunched()) << "no analysis was asked for (sections dock " << docked
                                           << ", confirmation " << confirming << "): " << finish();
    // The engine and the web engine's processes, once the engine has spawned its own.
    const auto engineFamily = [&] {
        int engines = 0;
        bool webEngine = false;
        for (const ProcessRecord &process : descendantProcesses(app.processId())) {
            engines += process.program.startsWith(QLatin1String("brisola_fake_en")) ? 1 : 0;
            webEngine = webEngine || process.program.startsWith(QLatin1String("QtWebEngine"));
        }
        return engines >= 2 && webEngine;
    };
    const brisola::EngineClient::Options engineOptions;
    ASSERT_TRUE(
        waitUntil(engineFamily, int((engineOptions.healthAttempts * engineOptions.healthInterval).count())))
        << describe(descendantProcesses(app.processId())).toStdString() << finish();
    started = descendantProcesses(app.processId());

    // The dock's "+" adds the section named in its field ("Intro"). Its autosave cannot keep the
    // chart's backup while a folder holds the backup's name: the save fails, says so under the
    // player, and the edit waits in the editor for the next try. The way cleared, the termination
    // signal comes.
    ASSERT_TRUE(waitUntil(shows(addButton, accent))) << "the sections dock closed: " << finish();
    const QString blocked = chart + QStringLiteral(".bak");
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/in-the-way")));
    const QRect messageLine = QRect(240, 856, 1000, 40).translated(*origin);
    const auto saveFailureShown = [&] {
        const QImage line = screenShot(messageLine);
        int coral = 0;
        for (int y = 0; y < line.height(); ++y) {
            for (int x = 0; x < line.width(); ++x) {
                const QColor seen = line.pixelColor(x, y);
                coral += seen.red() > 200 && seen.red() - seen.blue() > 80 ? 1 : 0;
            }
        }
        return coral > 100 || app.state() != QProcess::Running;
    };
    clickAt(addButton);
    const bool pending = waitUntil(saveFailureShown);
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    ASSERT_TRUE(pending && app.state() == QProcess::Running) << "the edit's save did not fail: " << finish();
    ASSERT_FALSE(sectionTitles(chart).contains(QStringLiteral("INTRO")));
    ::kill(pid_t(app.processId()), SIGTERM);

    // The quit has no time limit of its own (saves finish, the engine gets its grace, the web engine
    // ends): on a busy machine it may take the test's whole time. The web engine's helpers end when
    // they find their application gone.
    const bool exited = app.waitForFinished(testTimeLimitMs());
    QList<ProcessRecord> left;
    waitUntil([&] {
        left.clear();
        for (const ProcessRecord &process : started) {
            if (stillRuns(process))
                left << process;
        }
        return left.isEmpty();
    });
    const bool quitByItself = exited && app.exitStatus() == QProcess::NormalExit;
    const int exitCode = app.exitCode();
    const std::string errors = finish();
    EXPECT_TRUE(quitByItself) << "the application was ended by the signal instead of quitting: " << errors;
    EXPECT_EQ(exitCode, 0) << errors;
    EXPECT_TRUE(left.isEmpty()) << "still running: " << describe(left).toStdString();
    EXPECT_TRUE(sectionTitles(chart).contains(QStringLiteral("INTRO")))
        << "the pending edit was not saved: " << sectionTitles(chart).join(", ").toStdString();
}
