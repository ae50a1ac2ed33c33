#include "app/WebEngineWarmUp.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>

namespace brisola {

WebEngineWarmUp::WebEngineWarmUp(Step step, QObject *parent) : QObject(parent), m_step(std::move(step)) {}

void WebEngineWarmUp::armAfterNextFrame(QQuickWindow *window)
{
    if (m_armed || !window)
        return;
    m_armed = true;
    m_window = window;
    // Frames are swapped on the render thread; the step belongs to the main thread.
    connect(window, &QQuickWindow::frameSwapped, this, &WebEngineWarmUp::run, Qt::QueuedConnection);
    window->update();
}

void WebEngineWarmUp::run()
{
    if (m_ran)
        return;
    m_ran = true;
    if (m_window) {
        disconnect(m_window, &QQuickWindow::frameSwapped, this, &WebEngineWarmUp::run);
        m_step(*m_window);
    }
    emit ran();
}

void WebEngineWarmUp::startChartPages(QQuickWindow &window)
{
    // The first chart view makes this profile before its own, which is what starts the web engine.
    QQuickWebEngineProfile::defaultProfile();
    // The engine keeps the loaded types for the view opened later; the component goes with the window.
    if (QQmlEngine *engine = qmlEngine(&window))
        new QQmlComponent(
            engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/Editor/ChartEditorView.qml")),
            QQmlComponent::Asynchronous, &window);
}

} // namespace brisola
