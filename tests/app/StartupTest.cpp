// The real application binary, started in preview mode on an X display with a temporary home and
// a seeded library, as a user would start it.
#include "LibraryTestSupport.h"
#include "TestHome.h"
#include "TestLoop.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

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

// The X screen as the user sees it (the test's own Qt may run on another platform).
QImage screenShot()
{
    QProcess grab;
    grab.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!grab.waitForFinished(10000))
        return {};
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

bool near(QColor seen, QColor expected)
{
    return std::abs(seen.red() - expected.red()) <= 12 && std::abs(seen.green() - expected.green()) <= 12 &&
           std::abs(seen.blue() - expected.blue()) <= 12;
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
    const bool shown = waitUntil(
        [&] {
            origin = windowOrigin();
            if (!origin || app.state() != QProcess::Running)
                return false;
            shot = screenShot();
            const QPoint o = *origin;
            return near(shot.pixelColor(o + QPoint(180, 147)), accent) &&
                   near(shot.pixelColor(o + QPoint(150, 420)), soft) &&
                   near(shot.pixelColor(o + QPoint(900, 600)), Qt::white);
        },
        30000);
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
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
