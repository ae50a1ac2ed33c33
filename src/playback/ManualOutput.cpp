/*
 * Drives an AudioGraph only when a caller asks for frames, on the caller's thread. start()
 * attaches the graph and turns its rendering on, or throws a failure queued by failNextStart(). A
 * held start stays in the starting state until answerStart() or failStart() reports how it went.
 * render() writes silence when there is no graph; otherwise it renders the graph and queues one
 * deliverEvents() call on the graph's thread.
 */
#include "playback/ManualOutput.h"

#include "playback/AudioError.h"
#include "playback/AudioGraph.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace brisola {

ManualOutput::~ManualOutput()
{
    stop();
}

void ManualOutput::start(AudioGraph &graph)
{
    // A queued failure is used once: clearing it lets the start after it succeed.
    if (!m_failure.isEmpty()) {
        const QString message = m_failure;
        m_failure.clear();
        throw AudioError(message);
    }
    m_graph = &graph;
    graph.setRendering(true);
    m_starting = std::exchange(m_holdNext, false);
}

void ManualOutput::stop()
{
    if (m_graph)
        m_graph->setRendering(false);
    m_graph = nullptr;
    m_starting = false;
}

void ManualOutput::answerStart()
{
    if (!m_starting)
        return;
    m_starting = false;
    reportStarted();
}

void ManualOutput::failStart(const QString &message)
{
    if (!m_starting)
        return;
    stop();
    reportFailed(message);
}

void ManualOutput::lose(const QString &message)
{
    if (!isRunning())
        return;
    stop();
    reportFailed(message);
}

std::vector<float> ManualOutput::render(int frames)
{
    std::vector<float> out(std::size_t(std::max(frames, 0)) * 2, 0.0f);
    render(out.data(), frames);
    return out;
}

void ManualOutput::render(float *out, int frames)
{
    if (frames <= 0)
        return;
    if (!m_graph) {
        std::fill(out, out + std::size_t(frames) * 2, 0.0f);
        return;
    }
    m_graph->render(out, frames);
    // The shared flag keeps at most one delivery queued; renders before that delivery runs post
    // nothing more.
    if (*m_deliveryPosted)
        return;
    *m_deliveryPosted = true;
    QPointer<AudioGraph> graph(m_graph);
    QMetaObject::invokeMethod(
        m_graph,
        [graph, posted = m_deliveryPosted] {
            *posted = false;
            if (graph)
                graph->deliverEvents();
        },
        Qt::QueuedConnection);
}

} // namespace brisola
