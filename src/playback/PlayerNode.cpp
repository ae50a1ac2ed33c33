/*
 * Builds a player's schedule on the main thread and renders it on the render thread into an
 * interleaved stereo bus. Schedule calls add to m_pending, a PlayerSchedule whose keep list owns
 * every buffer its raw pointers name. renderStart takes a schedule and resets the cursor fields.
 * render() maps each bus block onto the player's own timeline and passes that span to
 * renderSegments and renderBuffers. renderStop fires the completions of unfinished segments.
 * Volume and pan cross threads through relaxed atomics, and the sample time is published with
 * release ordering after each block.
 */
#include "playback/PlayerNode.h"

#include "playback/AudioGraph.h"
#include "playback/MixerNode.h"

#include <algorithm>
#include <cmath>

namespace brisola {

namespace {

void mixFrames(float *bus, const AudioBuffer &buffer, int64_t at, int frames, MixerNode::ChannelGains gains)
{
    if (buffer.isSixteenBit())
        MixerNode::mixInto(bus, buffer.frame16(at), buffer.channels, frames, gains);
    else
        MixerNode::mixInto(bus, buffer.frame(at), buffer.channels, frames, gains);
}

} // namespace

void PlayerNode::scheduleSegment(AudioBufferPtr buffer, int64_t startFrame, int64_t frameCount,
                                 std::function<void()> completion)
{
    if (!m_pending)
        m_pending = std::make_shared<PlayerSchedule>();
    PlayerSchedule::Segment segment;
    if (buffer) {
        const int64_t frames = buffer->frames();
        // Out-of-range requests shrink instead of failing. For a 1000-frame buffer, start 1200
        // becomes 1000 with a count of 0, and start 900 with count 500 plays 100 frames.
        segment.startFrame = std::clamp<int64_t>(startFrame, 0, frames);
        segment.frameCount = std::clamp<int64_t>(frameCount, 0, frames - segment.startFrame);
        segment.buffer = buffer.get();
        // keep holds each buffer once, however many entries point into it, so the raw pointers
        // stay valid for as long as this schedule lives.
        if (std::find(m_pending->keep.begin(), m_pending->keep.end(), buffer) == m_pending->keep.end())
            m_pending->keep.push_back(std::move(buffer));
    }
    if (completion)
        segment.token = m_graph.registerCompletion(std::move(completion));
    m_pending->segments.push_back(segment);
}

void PlayerNode::scheduleBuffer(AudioBufferPtr buffer, int64_t sampleTime)
{
    if (!buffer || buffer->frames() == 0)
        return;
    if (!m_pending)
        m_pending = std::make_shared<PlayerSchedule>();
    // Entries are appended as given. renderBuffers stops at the first one starting at or after the
    // block's end, so they must arrive in sample-time order.
    m_pending->buffers.push_back({buffer.get(), sampleTime});
    if (std::find(m_pending->keep.begin(), m_pending->keep.end(), buffer) == m_pending->keep.end())
        m_pending->keep.push_back(std::move(buffer));
}

void PlayerNode::scheduleLoop(std::size_t fromSegment, int seamFrames, int64_t firstPass, int64_t period)
{
    if (!m_pending)
        m_pending = std::make_shared<PlayerSchedule>();
    // With no segments, any fromSegment is accepted, which lets a player without segments loop
    // only its loop buffers. A later call replaces an earlier loop.
    if ((!m_pending->segments.empty() && fromSegment >= m_pending->segments.size()) || period < 1)
        return;
    m_pending->loop =
        PlayerSchedule::Loop{fromSegment, std::max(seamFrames, 0), std::max<int64_t>(firstPass, 0), period};
}

void PlayerNode::scheduleLoopBuffer(AudioBufferPtr buffer, int64_t sampleTimeInPass)
{
    if (!buffer || buffer->frames() == 0)
        return;
    if (!m_pending)
        m_pending = std::make_shared<PlayerSchedule>();
    m_pending->loopBuffers.push_back({buffer.get(), sampleTimeInPass});
    m_pending->loopBufferSpan = std::max(m_pending->loopBufferSpan, buffer->frames());
    if (std::find(m_pending->keep.begin(), m_pending->keep.end(), buffer) == m_pending->keep.end())
        m_pending->keep.push_back(std::move(buffer));
}

void PlayerNode::setVolume(float volume)
{
    if (std::isfinite(volume))
        m_volume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

void PlayerNode::setPan(float pan)
{
    if (std::isfinite(pan))
        m_pan.store(std::clamp(pan, -1.0f, 1.0f), std::memory_order_relaxed);
}

void PlayerNode::renderStart(const PlayerSchedule *schedule, Route route, int64_t startFrame)
{
    m_schedule = schedule;
    m_renderRoute = route;
    m_started = true;
    // A time-pitch player stays silent, because render() returns early, until a real start frame
    // replaces kWaitingForBus.
    m_startFrame = route == Route::TimePitch ? kWaitingForBus : startFrame;
    m_time = 0;
    m_segment = 0;
    m_segmentTimeStart = 0;
    m_firstBuffer = 0;
    m_wrapped = false;
    m_seamBuffer = nullptr;
    m_seamLeft = 0;
    m_heardTime.store(0, std::memory_order_relaxed);
    m_sampleTime.store(0, std::memory_order_release);
}

void PlayerNode::renderStop()
{
    if (m_started && m_schedule) {
        for (std::size_t i = m_segment; i < m_schedule->segments.size(); ++i)
            m_graph.emitCompletion(m_schedule->segments[i].token);
    }
    m_started = false;
    m_schedule = nullptr;
    m_sampleTime.store(kNoTime, std::memory_order_release);
}

void PlayerNode::render(float *bus, int frames, int64_t busFrame)
{
    if (!m_started || m_startFrame == kWaitingForBus)
        return;
    // offset is where sample time 0 falls in this block. For a 512-frame block at bus frame 1000
    // and m_startFrame 1100, offset is 100, so 100 frames stay untouched and 412 are rendered. A
    // start already passed gives the whole block.
    const int64_t offset = m_startFrame - busFrame;
    if (offset >= frames)
        return;
    const int first = int(std::max<int64_t>(offset, 0));
    const int count = frames - first;
    const MixerNode::ChannelGains gains = MixerNode::gains(volume(), pan());
    float *dst = bus + 2 * std::size_t(first);
    const int64_t t0 = m_time;
    renderSegments(dst, count, t0, gains);
    renderBuffers(dst, t0, t0 + count, gains);
    m_time = t0 + count;
    m_sampleTime.store(m_time, std::memory_order_release);
}

void PlayerNode::renderSegments(float *dst, int count, int64_t t0, MixerNode::ChannelGains gains)
{
    const auto &segments = m_schedule->segments;
    const std::optional<PlayerSchedule::Loop> &loop = m_schedule->loop;
    int done = 0;
    while (m_segment < segments.size() && done < count) {
        const PlayerSchedule::Segment &segment = segments[m_segment];
        const int64_t position = t0 + done - m_segmentTimeStart;
        const int n = int(std::min<int64_t>(count - done, segment.frameCount - position));
        if (n > 0 && segment.buffer) {
            mixFrames(dst + 2 * std::size_t(done), *segment.buffer, segment.startFrame + position, n, gains);
            // The seam: what followed the end of the last pass fades out as this one fades in.
            for (int i = 0; i < n && m_seamLeft > 0; ++i, --m_seamLeft, ++m_seamFrame) {
                const int total = loop->seamFrames;
                // This is an equal-power crossfade: w runs across the seam at frame centres, so
                // sin² + cos² stays 1. With seamFrames 4, the first frame has w ≈ 0.196, fading in
                // at 0.195 and out at 0.981.
                const double w = (double(total - m_seamLeft) + 0.5) / double(total) * 1.5707963267948966;
                const auto fadeIn = float(std::sin(w));
                const auto fadeOut = float(std::cos(w));
                float *frame = dst + 2 * std::size_t(done + i);
                // Scale the frame just mixed in, then add the tail.
                float mixed[2] = {0, 0};
                mixFrames(mixed, *segment.buffer, segment.startFrame + position + i, 1, gains);
                // The frame was already mixed at full gain above, so adding it again times (fadeIn
                // − 1) leaves it at fadeIn.
                frame[0] += mixed[0] * (fadeIn - 1.0f);
                frame[1] += mixed[1] * (fadeIn - 1.0f);
                if (m_seamBuffer && m_seamFrame < m_seamBuffer->frames()) {
                    const MixerNode::ChannelGains faded = gains.scaled(fadeOut);
                    mixFrames(frame, *m_seamBuffer, m_seamFrame, 1, faded);
                }
            }
        }
        done += std::max(n, 0);
        // The segment still has frames left, so the block is full and the segment resumes here on
        // the next block.
        if (position + n < segment.frameCount)
            break;
        if (!m_wrapped)
            m_graph.emitCompletion(segment.token);
        m_segmentTimeStart += segment.frameCount;
        ++m_segment;
        // The first pass ends where every later one does: both go back with a seam.
        if (loop && (m_segment == segments.size() || m_segment == loop->fromSegment)) {
            m_seamBuffer = segment.buffer;
            m_seamFrame = segment.startFrame + segment.frameCount;
            m_seamLeft = loop->seamFrames;
            if (m_segment == segments.size()) {
                m_segment = loop->fromSegment;
                m_wrapped = true;
            }
        }
    }
}

void PlayerNode::renderBuffers(float *dst, int64_t t0, int64_t t1, MixerNode::ChannelGains gains)
{
    auto mixOne = [&](const PlayerSchedule::Buffer &item, int64_t at) {
        // Only the overlap with the block is mixed. With t0 1000, t1 1512 and a 300-frame buffer
        // at 900, buffer frames 100..299 land at block offsets 0..199.
        const int64_t from = std::max(t0, at);
        const int64_t to = std::min(t1, at + item.buffer->frames());
        if (to > from)
            mixFrames(dst + 2 * std::size_t(from - t0), *item.buffer, from - at, int(to - from), gains);
    };
    const auto &buffers = m_schedule->buffers;
    while (m_firstBuffer < buffers.size() &&
           buffers[m_firstBuffer].sampleTime + buffers[m_firstBuffer].buffer->frames() <= t0)
        ++m_firstBuffer;
    for (std::size_t j = m_firstBuffer; j < buffers.size() && buffers[j].sampleTime < t1; ++j)
        mixOne(buffers[j], buffers[j].sampleTime);

    const std::optional<PlayerSchedule::Loop> &loop = m_schedule->loop;
    if (!loop || m_schedule->loopBuffers.empty() || t1 <= loop->firstPass)
        return;
    // reach backs up by the longest loop buffer so that one begun before t0 still finishes. With
    // firstPass 48000, period 96000, span 4800 and t0 250000, reach is 197200, so passes start
    // from pass 2 at 240000.
    const int64_t reach = std::max<int64_t>(t0 - m_schedule->loopBufferSpan - loop->firstPass, 0);
    for (int64_t pass = reach / loop->period;; ++pass) {
        const int64_t passStart = loop->firstPass + pass * loop->period;
        if (passStart >= t1)
            break;
        for (const PlayerSchedule::Buffer &item : m_schedule->loopBuffers) {
            // Within a pass the loop buffers are in order, so the first one starting at or after
            // t1 ends that pass.
            if (passStart + item.sampleTime >= t1)
                break;
            mixOne(item, passStart + item.sampleTime);
        }
    }
}

} // namespace brisola
