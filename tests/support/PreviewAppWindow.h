#pragma once

// The application window as its entry opens it in preview mode, over an empty library in a
// temporary home, with a scripted engine and a fake updater; the quick guide counts as seen.
// Includers link the application and its QML modules and see tests/library and tests/updates.
#include "FakeEngineService.h"
#include "FakeUpdater.h"
#include "RecordingDesktopServices.h"
#include "TestHome.h"

#include "app/AppShell.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <memory>

namespace brisola::test {

struct PreviewAppWindow {
    TestHome home;
    RecordingDesktopServices desktop;
    std::unique_ptr<AppShell> shell;
    QQmlApplicationEngine qml;
    QQuickWindow *window = nullptr; // none when the window could not be shown

    explicit PreviewAppWindow(QSize size)
    {
        AppShell::Parts parts;
        parts.makeUpdateController = [](DesktopServices &services) {
            return std::make_unique<UpdateController>(
                [](UpdaterUserDriver &driver, UpdaterDelegate &delegate) {
                    return std::make_unique<FakeUpdater>(driver, delegate);
                },
                services, QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")));
        };
        const QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
        parts.makeStore = [root] {
            return std::make_unique<ProjectStore>(ProjectScanner{root},
                                                  std::make_unique<FakeEngineService>());
        };
        parts.locateIdentityFile = [] { return QString(); };
        shell = std::make_unique<AppShell>(QStringList{"brisola", "--ui-preview"}, desktop, std::move(parts));
        QSettings().setValue(QStringLiteral("beta.tour.completed.v1"), true);
        qml.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(shell.get())}});
        qml.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/App/Main.qml")));
        if (qml.rootObjects().isEmpty())
            return;
        window = qobject_cast<QQuickWindow *>(qml.rootObjects().constFirst());
        window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            window = nullptr;
    }
};

} // namespace brisola::test
