#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace brisola {

// Starts the chart pages' web engine while the user looks at the workspace, so the first chart
// opened does not wait for it: once armed, after the window's next frame, it runs its step once.
// The web engine starts in a single turn of the main thread and stays running until the end.
class WebEngineWarmUp : public QObject {
    Q_OBJECT

public:
    using Step = std::function<void(QQuickWindow &window)>;

    // `step` does the warming; the application's is `startChartPages`.
    explicit WebEngineWarmUp(Step step = startChartPages, QObject *parent = nullptr);

    // Runs the step after `window` next shows a frame; every call after the first does nothing.
    Q_INVOKABLE void armAfterNextFrame(QQuickWindow *window);
    bool hasRun() const { return m_ran; }

    // Starts the web engine (with the profile the chart page's view makes first) and loads the
    // chart editor's view and its imports in the background, into the window's QML engine.
    static void startChartPages(QQuickWindow &window);

signals:
    void ran();

private:
    void run();

    Step m_step;
    QPointer<QQuickWindow> m_window;
    bool m_armed = false;
    bool m_ran = false;
};

} // namespace brisola
