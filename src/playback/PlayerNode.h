#pragma once

#include "playback/AudioBuffer.h"
#include "playback/MixerNode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace brisola {

class AudioGraph;

// What one start of a player plays, built on the main thread and read-only for the render thread.
struct PlayerSchedule {
    struct Segment {
        const AudioBuffer *buffer = nullptr;
        int64_t startFrame = 0;
        int64_t frameCount = 0;
        uint64_t token = 0; // 0: no completion wanted
    };
    struct Buffer {
        const AudioBuffer *buffer = nullptr;
        int64_t sampleTime = 0;
    };
    // After the last segment, play on from segment `fromSegment` again, for ever. Each return
    // crossfades from what follows the last segment in its buffer (silence past its end) into
    // the returning segment over seamFrames. The loop buffers sound in every pass from the first
    // return on: at firstPass + k × period + their own sample time.
    struct Loop {
        std::size_t fromSegment = 0;
        int seamFrames = 0;
        int64_t firstPass = 0;
        int64_t period = 0;
    };
    std::vector<Segment> segments;   // played back to back from sample time 0
    std::vector<Buffer> buffers;     // sorted by sample time
    std::vector<Buffer> loopBuffers; // sorted by sample time within a pass
    int64_t loopBufferSpan = 0;      // the longest loop buffer, in frames
    std::optional<Loop> loop;
    std::vector<AudioBufferPtr> keep; // owns what the raw pointers above point at
};

// A source on its own timeline, which starts at sample 0 when the player starts. Schedule first,
// then start it through AudioGraph::play; stopping discards everything scheduled and fires the
// completions of the segments that did not finish, so a completion may arrive for a segment that
// no longer plays: owners tell them apart by a generation of their own.
class PlayerNode {
public:
    enum class Route { Main, TimePitch };

    Route route() const { return m_route; }

    // Main thread. Frames are frames of the buffer; a segment's completion runs on the main thread
    // once the segment has been rendered to its end or the player was stopped before that.
    void scheduleSegment(AudioBufferPtr buffer, int64_t startFrame, int64_t frameCount,
                         std::function<void()> completion = {});
    void scheduleBuffer(AudioBufferPtr buffer, int64_t sampleTime);
    // A loop over the segments scheduled so far (see PlayerSchedule::Loop) and the buffers of each
    // of its passes. A looping player's segments never complete by themselves.
    void scheduleLoop(std::size_t fromSegment, int seamFrames, int64_t firstPass, int64_t period);
    void scheduleLoopBuffer(AudioBufferPtr buffer, int64_t sampleTimeInPass);

    void setVolume(float volume); // clamped to 0...1; non-finite values are ignored
    void setPan(float pan);       // clamped to -1...1; non-finite values are ignored
    float volume() const { return m_volume.load(std::memory_order_relaxed); }
    float pan() const { return m_pan.load(std::memory_order_relaxed); }

    // Frames rendered since the player started (its own timeline); none while it is stopped, and
    // none until the render thread has taken the latest start or stop, so a restart never reports
    // the time of the start it replaced.
    bool hasSampleTime() const { return currentSampleTime() != kNoTime; }
    int64_t sampleTime() const { return currentSampleTime(); }
    // The frame of its own timeline that the graph is outputting now: the sample time, less what
    // the time-pitch node has read ahead for a player routed through it. Valid with sampleTime().
    int64_t heardSampleTime() const { return m_heardTime.load(std::memory_order_acquire); }
    bool isPlaying() const { return m_playing; } // main thread's view: started and not stopped

private:
    friend class AudioGraph;
    static constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();
    // Start frame of a player routed through the time-pitch node until that node starts pulling.
    static constexpr int64_t kWaitingForBus = std::numeric_limits<int64_t>::max();

    PlayerNode(AudioGraph &graph, int index, Route route) : m_graph(graph), m_index(index), m_route(route) {}

    int64_t currentSampleTime() const
    {
        // Once the last command sent is applied, m_sampleTime can only belong to it.
        if (m_appliedCommand.load(std::memory_order_acquire) != m_sentCommand)
            return kNoTime;
        return m_sampleTime.load(std::memory_order_acquire);
    }

    // Render thread.
    void renderStart(const PlayerSchedule *schedule, Route route, int64_t startFrame);
    void renderStop();
    bool exhausted() const
    {
        return !m_schedule || (!m_schedule->loop && m_segment >= m_schedule->segments.size() &&
                               m_firstBuffer >= m_schedule->buffers.size());
    }
    void render(float *bus, int frames, int64_t busFrame);
    void renderSegments(float *dst, int count, int64_t t0, MixerNode::ChannelGains gains);
    void renderBuffers(float *dst, int64_t t0, int64_t t1, MixerNode::ChannelGains gains);

    AudioGraph &m_graph;
    int m_index;
    Route m_route;
    bool m_inUse = false;

    // Main thread.
    std::shared_ptr<PlayerSchedule> m_pending;
    std::shared_ptr<const PlayerSchedule> m_current;
    bool m_playing = false;
    uint64_t m_sentCommand = 0; // number of the last start or stop sent to the render thread

    std::atomic<float> m_volume{1.0f};
    std::atomic<float> m_pan{0.0f};
    std::atomic<int64_t> m_sampleTime{kNoTime};
    std::atomic<int64_t> m_heardTime{0};
    std::atomic<uint64_t> m_appliedCommand{0}; // stored after m_sampleTime is set for it

    // Render thread.
    const PlayerSchedule *m_schedule = nullptr;
    bool m_started = false;
    Route m_renderRoute = Route::Main;
    int64_t m_startFrame = 0; // bus frame at which sample time 0 plays
    int64_t m_time = 0;       // own sample time of the next frame
    std::size_t m_segment = 0;
    int64_t m_segmentTimeStart = 0; // own sample time at which m_segment began
    std::size_t m_firstBuffer = 0;
    bool m_wrapped = false;                    // the loop has returned at least once
    const AudioBuffer *m_seamBuffer = nullptr; // what the seam fades out
    int64_t m_seamFrame = 0;                   // its next frame
    int m_seamLeft = 0;
};

} // namespace brisola
