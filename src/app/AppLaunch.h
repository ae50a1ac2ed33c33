#pragma once

#include <QPalette>

#include <memory>

class QQuickWindow;

namespace brisola {

class AppShell;

namespace AppLaunch {

// Before the application object: the web engine's flags (as root it cannot start without
// "--no-sandbox", which is said on standard error), the chart page's scheme and the web engine.
void beforeApplication();

// The one look of the application, whatever the desktop's theme.
QPalette lightPalette();

} // namespace AppLaunch

// The application as its entry builds it once the application object exists, so that what measures
// the application runs the very same one: termination signals kept from the first moment, the
// application's names and look, the platform's services, the shell, and the root view in its
// window, whose launch runs as soon as the event loop does.
class LaunchedApp {
public:
    LaunchedApp();
    ~LaunchedApp();
    LaunchedApp(const LaunchedApp &) = delete;
    LaunchedApp &operator=(const LaunchedApp &) = delete;

    // Null where the root view could not be made.
    QQuickWindow *window() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace brisola
