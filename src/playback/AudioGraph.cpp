/*
 * Mixes up to kMaxPlayers player nodes into an interleaved stereo output, some of them directly
 * and some through one time-pitch node. The main thread sends play and stop commands to the render
 * thread, in order and in whole batches, through a fixed-size queue; when nothing renders, the
 * main thread applies them itself. Each command gets a global sequence number, and a replaced
 * schedule is kept in m_retired until m_doneCommands shows that the render thread has applied the
 * command that dropped it. Completion tokens come back through m_events, or m_deferred when their
 * schedule never reached the render thread, and deliverEvents runs them on a 10 ms timer.
 */
#include "playback/AudioGraph.h"

#include "playback/AudioError.h"

#include <algorithm>
#include <cmath>

namespace brisola {

AudioGraph::AudioGraph(double sampleRate, QObject *parent)
    : QObject(parent), m_sampleRate(sampleRate), m_timePitch(sampleRate, kMaxQuantum),
      m_pull([this](int frames, float *out) { pullTimePitchInput(frames, out); }),
      m_bus(std::size_t(kMaxQuantum) * kChannels), m_pitchOut(std::size_t(kMaxQuantum) * kChannels)
{
    // Every slot is built up front, so the render thread can walk m_players without checking for
    // null, and addPlayer only marks a slot as taken.
    for (int i = 0; i < kMaxPlayers; ++i)
        m_players[i].reset(new PlayerNode(*this, i, PlayerNode::Route::Main));
    m_eventTimer.setInterval(10);
    connect(&m_eventTimer, &QTimer::timeout, this, &AudioGraph::deliverEvents);
}

AudioGraph::~AudioGraph() = default;

// Takes the lowest free slot and resets volume and pan, so a reused slot starts with none of its
// previous settings.
PlayerNode *AudioGraph::addPlayer(PlayerNode::Route route)
{
    for (auto &player : m_players) {
        if (!player->m_inUse) {
            player->m_inUse = true;
            player->m_route = route;
            player->setVolume(1.0f);
            player->setPan(0.0f);
            return player.get();
        }
    }
    throw AudioError(QStringLiteral("Too many audio tracks are open."));
}

void AudioGraph::removePlayer(PlayerNode *player)
{
    if (!player)
        return;
    // The stop comes first, so the render thread drops the player's schedule before the slot can
    // be handed out again.
    stop(player);
    player->m_inUse = false;
}

uint64_t AudioGraph::registerCompletion(std::function<void()> completion)
{
    // Tokens start at 1, and emitCompletion ignores 0, so 0 can stand for "no completion".
    const uint64_t token = m_nextToken++;
    m_completions.emplace(token, std::move(completion));
    return token;
}

void AudioGraph::play(std::span<PlayerNode *const> players, std::optional<int64_t> atFrame)
{
    std::vector<Command> commands;
    if (std::any_of(players.begin(), players.end(),
                    [](PlayerNode *p) { return p && p->m_route == PlayerNode::Route::TimePitch; }))
        m_timePitch.readyForStart(); // the node is reset when they start
    for (PlayerNode *player : players) {
        if (!player)
            continue;
        // A player with nothing pending starts on an empty schedule, so a Play command always
        // carries a schedule pointer.
        std::shared_ptr<PlayerSchedule> schedule =
            player->m_pending ? std::move(player->m_pending) : std::make_shared<PlayerSchedule>();
        player->m_pending.reset();
        // A stable sort keeps buffers that share a sampleTime in the order they were scheduled.
        for (auto *buffers : {&schedule->buffers, &schedule->loopBuffers})
            std::stable_sort(buffers->begin(), buffers->end(),
                             [](const auto &a, const auto &b) { return a.sampleTime < b.sampleTime; });
        Command command;
        command.type = Command::Type::Play;
        command.player = player->m_index;
        command.number = ++player->m_sentCommand;
        command.route = player->m_route;
        // Only a raw pointer goes to the render thread; m_current keeps the schedule alive until
        // it is retired.
        command.schedule = schedule.get();
        command.hasFrame = atFrame.has_value();
        command.atFrame = atFrame.value_or(0);
        commands.push_back(command);
        std::shared_ptr<const PlayerSchedule> previous = std::move(player->m_current);
        player->m_current = std::move(schedule);
        player->m_playing = true;
        if (previous)
            m_retired.push_back({std::move(previous), m_sentCommands + commands.size()});
    }
    send(commands);
}

void AudioGraph::stop(PlayerNode *player)
{
    if (!player)
        return;
    // Segments that were pending never reach the render thread, so their completions are queued
    // here for deliverEvents to run.
    if (player->m_pending) {
        for (const auto &segment : player->m_pending->segments)
            if (segment.token)
                m_deferred.push_back(segment.token);
        player->m_pending.reset();
        ensureEventTimer();
    }
    player->m_playing = false;
    if (!player->m_current)
        return;
    std::vector<Command> commands(1);
    commands[0].type = Command::Type::Stop;
    commands[0].player = player->m_index;
    commands[0].number = ++player->m_sentCommand;
    // A Stop command is the single next command, so its number is m_sentCommands + 1.
    m_retired.push_back({std::move(player->m_current), m_sentCommands + 1});
    player->m_current.reset();
    send(commands);
}

AudioGraph::Batch::Batch(AudioGraph &graph) : m_graph(graph)
{
    ++m_graph.m_batchDepth;
}

AudioGraph::Batch::~Batch()
{
    // Only the outermost Batch sends anything, and all held-back commands go as one backlog entry,
    // so they reach the queue together.
    if (--m_graph.m_batchDepth > 0 || m_graph.m_batch.empty())
        return;
    std::vector<Command> commands;
    commands.swap(m_graph.m_batch);
    m_graph.m_backlog.push_back(std::move(commands));
    m_graph.flushBacklog();
    m_graph.ensureEventTimer();
}

void AudioGraph::send(std::vector<Command> &commands)
{
    if (commands.empty())
        return;
    // The count grows when a command is sent, even when a Batch holds it back, which keeps the
    // afterCommand numbers of retired schedules in step with the order commands are applied.
    m_sentCommands += commands.size();
    if (m_batchDepth > 0) {
        m_batch.insert(m_batch.end(), commands.begin(), commands.end());
        return;
    }
    m_backlog.push_back(std::move(commands));
    flushBacklog();
    ensureEventTimer();
}

// Batches go to the render thread whole and in order; when a stalled output has let the queue
// fill up, they wait here instead of being lost.
void AudioGraph::flushBacklog()
{
    for (;;) {
        while (!m_backlog.empty() && m_commands.pushAll(m_backlog.front()))
            m_backlog.pop_front();
        if (m_rendering)
            return;
        // Nothing renders: this thread applies the commands and takes their completions itself.
        uint64_t token = 0;
        // Tokens are drained before applying because applyCommands stops while m_events has fewer
        // than 1024 free slots. The loop then repeats until both the backlog and the queue are
        // empty.
        while (m_events.pop(token))
            m_deferred.push_back(token);
        applyCommands();
        m_doneCommands.store(m_appliedCommands, std::memory_order_release);
        while (m_events.pop(token))
            m_deferred.push_back(token);
        if (m_backlog.empty() && m_commands.freeSpace() == kCommandCapacity)
            return;
    }
}

void AudioGraph::ensureEventTimer()
{
    if (!m_eventTimer.isActive())
        m_eventTimer.start();
}

void AudioGraph::setRendering(bool active)
{
    // Turning rendering off applies at once whatever is queued, so commands do not wait for a
    // thread that no longer runs.
    m_rendering = active;
    if (!active) {
        flushBacklog();
        if (!m_deferred.empty())
            ensureEventTimer();
    }
}

void AudioGraph::deliverEvents()
{
    flushBacklog();
    std::vector<uint64_t> tokens;
    tokens.swap(m_deferred);
    uint64_t token = 0;
    while (m_events.pop(token))
        tokens.push_back(token);
    // The acquire pairs with the release stores of m_doneCommands. A retired schedule is freed
    // only once the command that replaced it has been applied.
    const uint64_t done = m_doneCommands.load(std::memory_order_acquire);
    std::erase_if(m_retired, [done](const Retired &r) { return r.afterCommand <= done; });

    for (uint64_t t : tokens) {
        auto found = m_completions.find(t);
        if (found == m_completions.end())
            continue;
        // The completion is moved out and erased before it is called, because it may play or stop
        // and so change m_completions.
        std::function<void()> completion = std::move(found->second);
        m_completions.erase(found);
        completion(); // may play or stop again
    }
    // The timer keeps running while any completion, retired schedule, deferred token or backlog is
    // outstanding.
    if (m_completions.empty() && m_retired.empty() && m_deferred.empty() && m_backlog.empty())
        m_eventTimer.stop();
}

void AudioGraph::emitCompletion(uint64_t token)
{
    if (token)
        m_events.push(token); // the queue outsizes any number of segments in flight
}

void AudioGraph::applyCommands()
{
    Command command;
    // Stopping fires completions; leave the commands queued while the main thread has not yet
    // taken the earlier ones, so none is dropped.
    while (m_events.freeSpace() >= 1024 && m_commands.pop(command)) {
        ++m_appliedCommands;
        PlayerNode &player = *m_players[command.player];
        // Every command stops the player first, so a Play given to a playing player restarts it.
        player.renderStop();
        if (command.type == Command::Type::Play) {
            // A start frame already in the past becomes the current frame. With now at 5000 and
            // atFrame at 4000, the player starts at 5000.
            const int64_t now = m_frame.load(std::memory_order_relaxed);
            const int64_t at = command.hasFrame ? std::max(command.atFrame, now) : now;
            player.renderStart(command.schedule, command.route, at);
            if (command.route == PlayerNode::Route::TimePitch) {
                m_pitchStartPending = true;
                m_pitchStartFrame = at;
            }
        }
        // The player's own command number is published with release, so the main thread can tell
        // which of its commands have taken effect.
        player.m_appliedCommand.store(command.number, std::memory_order_release);
    }
}

// The time-pitch node calls this through m_pull for its input. Players are rendered on
// m_pitchClock, the node's input clock, not on the graph's frame.
void AudioGraph::pullTimePitchInput(int frames, float *out)
{
    std::fill(out, out + std::size_t(frames) * kChannels, 0.0f);
    for (auto &player : m_players)
        if (player->m_started && player->m_renderRoute == PlayerNode::Route::TimePitch)
            player->render(out, frames, m_pitchClock);
    m_pitchClock += frames;
}

// What each player's listener hears now: players routed through the time-pitch node are heard as
// far as the node has output, not as far as it has read.
void AudioGraph::publishHeardTimes()
{
    // With m_pitchResetClock at 2048 and heard() at 300.7, heardClock is 2348. A player that
    // started at 2048 is reported at 300, never above its own m_time.
    const int64_t heardClock = m_pitchResetClock + int64_t(std::floor(m_timePitch.heard()));
    for (auto &player : m_players) {
        if (!player->m_started)
            continue;
        int64_t heard = player->m_time;
        if (player->m_renderRoute == PlayerNode::Route::TimePitch)
            heard = player->m_startFrame == PlayerNode::kWaitingForBus
                        ? 0
                        : std::clamp<int64_t>(heardClock - player->m_startFrame, 0, player->m_time);
        player->m_heardTime.store(heard, std::memory_order_release);
    }
}

void AudioGraph::render(float *out, int frames) noexcept
{
    while (frames > 0) {
        // The bus buffers hold kMaxQuantum frames, so a request is split: 2500 frames render as
        // 1024, 1024 and 452.
        const int n = std::min(frames, kMaxQuantum);
        renderQuantum(out, n);
        out += std::size_t(n) * kChannels;
        frames -= n;
    }
    // This is published after all quanta, so deliverEvents frees a schedule only after the
    // commands of this whole call have been applied.
    m_doneCommands.store(m_appliedCommands, std::memory_order_release);
}

void AudioGraph::renderQuantum(float *out, int frames)
{
    applyCommands();
    const int64_t s0 = m_frame.load(std::memory_order_relaxed);
    std::fill(m_bus.begin(), m_bus.begin() + std::ptrdiff_t(frames) * kChannels, 0.0f);
    for (auto &player : m_players)
        if (player->m_started && player->m_renderRoute == PlayerNode::Route::Main)
            player->render(m_bus.data(), frames, s0);

    int pitchOffset = 0;
    if (m_pitchStartPending && m_pitchStartFrame < s0 + frames) {
        // The offset is where the start falls inside this quantum. With s0 at 4096, 1024 frames
        // and a start at 4500, the offset is 404, and the node's output fills the last 620 frames.
        pitchOffset = int(std::max<int64_t>(0, m_pitchStartFrame - s0));
        m_pitchStartPending = false;
        m_pitchActive = true;
        m_pitchIdleFrames = 0;
        m_timePitch.reset();
        m_pitchResetClock = m_pitchClock;
        for (auto &player : m_players)
            if (player->m_started && player->m_startFrame == PlayerNode::kWaitingForBus)
                player->m_startFrame = m_pitchClock;
    }
    if (m_pitchActive) {
        bool any = false;
        bool feeding = false;
        for (const auto &p : m_players) {
            // A player waiting for a later start does not keep what played before sounding.
            if (p->m_started && p->m_renderRoute == PlayerNode::Route::TimePitch &&
                p->m_startFrame != PlayerNode::kWaitingForBus) {
                any = true;
                feeding = feeding || !p->exhausted();
            }
        }
        // Players that ran out stay started until stopped, but once the stretcher's tail
        // has sounded there is nothing left to compute.
        m_pitchIdleFrames = feeding ? 0 : m_pitchIdleFrames + frames;
        if (!any) {
            m_pitchActive = false;
        } else if (m_pitchIdleFrames <= int64_t(m_sampleRate)) {
            const int n = frames - pitchOffset;
            m_timePitch.render(m_pitchOut.data(), n, m_pull);
            float *dst = m_bus.data() + std::size_t(pitchOffset) * kChannels;
            for (int i = 0; i < n * kChannels; ++i)
                dst[i] += m_pitchOut[i];
        }
    }
    publishHeardTimes();
    std::copy_n(m_bus.data(), std::size_t(frames) * kChannels, out);
    // The frame is stored only after the output is copied, so currentFrame never runs ahead of
    // what has been rendered.
    m_frame.store(s0 + frames, std::memory_order_release);
}

} // namespace brisola
