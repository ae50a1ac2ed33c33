/*
 * Renders the graph on its own thread, one 512-frame quantum per period, into a buffer that is
 * then discarded.
 */
#include "playback/NullOutput.h"

#include "playback/AudioGraph.h"

#include <chrono>
#include <vector>

namespace brisola {

NullOutput::~NullOutput()
{
    stop();
}

void NullOutput::start(AudioGraph &graph)
{
    // Starting again while the thread runs changes nothing.
    if (m_thread.joinable())
        return;
    m_graph = &graph;
    m_stop = false;
    graph.setRendering(true);
    m_thread = std::thread([this] {
        std::vector<float> buffer(std::size_t(kQuantum) * 2);
        const auto period = std::chrono::duration<double>(kQuantum / m_sampleRate);
        auto next = std::chrono::steady_clock::now();
        while (!m_stop.load(std::memory_order_acquire)) {
            m_graph->render(buffer.data(), kQuantum);
            // The next deadline follows from the last one, not from now, so render time does not
            // add drift: 512/48000 ≈ 10.7 ms per step.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });
}

void NullOutput::stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    m_thread.join();
    m_graph->setRendering(false);
    m_graph = nullptr;
}

double NullOutput::presentationLatency() const
{
    return kQuantum / m_sampleRate;
}

} // namespace brisola
