// Zooming the stems studio from 1 to 8 on a 1280-point window with six tracks (five of 8000 peaks
// and the metronome) of a 4-minute song at 120 BPM: the time to rebuild the ruler, lane and tick
// geometry for each zoom step.
#include "BenchQuick.h"

#include "stems/StemsLaneRules.h"
#include "stems/StemsStudioRules.h"

#include <QElapsedTimer>

#include <cstdio>
#include <set>
#include <vector>

using namespace brisola;

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    const double duration = 240;
    std::vector<double> beats;
    std::set<int> downbeats;
    // One beat every 0.5 s (120 BPM) until 240 s: i runs 0 to 479, so 480 beats. downbeats holds
    // beat indices, not times: every fourth, 120 of them.
    for (int i = 0; i * 0.5 < duration; ++i) {
        beats.push_back(i * 0.5);
        if (i % 4 == 0)
            downbeats.insert(i);
    }
    std::vector<std::vector<float>> waveforms(5, std::vector<float>(8000));
    for (std::size_t t = 0; t < waveforms.size(); ++t) {
        for (std::size_t i = 0; i < 8000; ++i)
            waveforms[t][i] = float((i * (t + 3)) % 101) / 100.0f;
    }
    double worst = 0;
    // Runs from 1 by zoomIn steps. A step past 8 ends the loop without measuring it. Exactly 8 is
    // measured and then stops at the break, which also keeps a zoomIn that returns 8 again from
    // repeating forever.
    for (double zoom = 1; zoom <= 8;) {
        const double width = StemsStudio::timelineWidth(1280, zoom);
        const int rounds = bench::sized(20, 1);
        std::size_t shapes = 0;
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            const std::vector<StemsLanes::Tick> ticks = StemsLanes::rulerTicks(beats, downbeats, duration);
            for (const StemsLanes::Tick &tick : ticks) {
                // isValid() adds 1 per drawable tick. The click lane is 6 points narrower,
                // matching the 3-point inset of the waveform rectangle.
                shapes += StemsLanes::rulerTickRect(tick, duration, QSizeF(width, 26)).isValid();
                shapes += StemsLanes::clickTickRect(tick, duration, QSizeF(width - 6, 76)).isValid();
            }
            for (const std::vector<float> &peaks : waveforms)
                shapes += StemsLanes::waveformBars(peaks, QRectF(3, 9, width - 6, 58)).size();
        }
        // Per-round average for this zoom; worst keeps the slowest zoom step.
        const double ms = double(timer.nsecsElapsed()) / 1e6 / rounds;
        worst = std::max(worst, ms);
        std::printf("zoom %.1f, timeline %.0f points: %.3f ms, %zu shapes\n", zoom, width, ms,
                    shapes / rounds);
        if (zoom >= 8)
            break;
        zoom = StemsStudio::zoomIn(zoom);
    }
    std::printf("slowest rebuild of ruler, lane and tick geometry: %.3f ms (target < 16 ms, one frame)\n",
                worst);
    return 0;
}
