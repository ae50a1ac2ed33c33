#pragma once

#include "playback/PlayerNode.h"
#include "playback/SpscQueue.h"
#include "playback/TimePitchNode.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace brisola {

// The audio graph: player nodes, one time-pitch node fed by the players routed through it, and a
// stereo mixer (MixerNode's pan law) feeding the output. Everything public is for the main thread
// except render(), which an AudioOutput calls from its render thread. The render thread takes no
// lock and allocates nothing: commands reach it through a preallocated queue, schedules and
// decoded buffers are immutable and freed on the main thread once it can no longer see them, and
// completions come back through a second queue to be run on the main thread.
class AudioGraph : public QObject {
    Q_OBJECT
public:
    static constexpr int kChannels = 2;
    static constexpr int kMaxQuantum = 1024;
    static constexpr int kMaxPlayers = 16;

    explicit AudioGraph(double sampleRate, QObject *parent = nullptr);
    ~AudioGraph() override;

    double sampleRate() const { return m_sampleRate; }

    // Throws AudioError when all player slots are taken.
    PlayerNode *addPlayer(PlayerNode::Route route = PlayerNode::Route::Main);
    void removePlayer(PlayerNode *player);
    TimePitchNode &timePitch() { return m_timePitch; }

    // Starts the players with what was scheduled on them, all on one graph frame: atFrame, or the
    // first frame rendered after the call. Players routed through the time-pitch node start at its
    // input, which is reset then. A player that was playing is stopped first.
    void play(std::span<PlayerNode *const> players, std::optional<int64_t> atFrame = std::nullopt);
    void play(std::initializer_list<PlayerNode *> players, std::optional<int64_t> atFrame = std::nullopt)
    {
        play(std::span<PlayerNode *const>(players.begin(), players.size()), atFrame);
    }
    void stop(PlayerNode *player);

    // Holds back the starts and stops sent while it lives and hands them to the render thread
    // together when the outermost one ends, so that a restart's stops and starts take effect on
    // one frame: what played sounds on while the new start is made (its pitch shifter set up).
    class Batch {
    public:
        explicit Batch(AudioGraph &graph);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        AudioGraph &m_graph;
    };

    // Frames rendered so far: the graph's clock.
    int64_t currentFrame() const { return m_frame.load(std::memory_order_acquire); }

    // Runs the completions the render thread reported and frees what it no longer uses. A timer
    // calls it while anything is outstanding; tests may call it directly.
    void deliverEvents();

    // Output side. render() fills interleaved stereo. setRendering(false) means no thread renders
    // (the output is stopped and its thread joined): commands then take effect at once.
    void render(float *out, int frames) noexcept;
    void setRendering(bool active);

private:
    friend class PlayerNode;

    struct Command {
        enum class Type { Play, Stop } type = Type::Stop;
        int player = 0;
        uint64_t number = 0; // the player's own count of starts and stops
        PlayerNode::Route route = PlayerNode::Route::Main;
        const PlayerSchedule *schedule = nullptr;
        int64_t atFrame = 0;
        bool hasFrame = false;
    };
    struct Retired {
        std::shared_ptr<const PlayerSchedule> schedule;
        uint64_t afterCommand = 0;
    };

    uint64_t registerCompletion(std::function<void()> completion);
    void send(std::vector<Command> &commands);
    void flushBacklog();
    void retire(std::shared_ptr<const PlayerSchedule> schedule);
    void ensureEventTimer();

    // Render thread (or the main thread while nothing renders).
    void applyCommands();
    void renderQuantum(float *out, int frames);
    void pullTimePitchInput(int frames, float *out);
    void emitCompletion(uint64_t token);
    void publishHeardTimes();

    const double m_sampleRate;
    std::array<std::unique_ptr<PlayerNode>, kMaxPlayers> m_players;
    TimePitchNode m_timePitch;
    TimePitchNode::Pull m_pull;

    static constexpr std::size_t kCommandCapacity = 4096;
    SpscQueue<Command, kCommandCapacity> m_commands;
    SpscQueue<uint64_t, 4096> m_events;
    std::atomic<uint64_t> m_doneCommands{0};
    std::atomic<int64_t> m_frame{0};
    bool m_rendering = false;

    // Main thread.
    uint64_t m_sentCommands = 0;
    uint64_t m_nextToken = 1;
    std::unordered_map<uint64_t, std::function<void()>> m_completions;
    std::vector<uint64_t> m_deferred; // completions of schedules discarded before they played
    std::vector<Retired> m_retired;
    std::deque<std::vector<Command>> m_backlog; // batches waiting for room in the command queue
    int m_batchDepth = 0;
    std::vector<Command> m_batch; // held back by a Batch
    QTimer m_eventTimer;

    // Render thread.
    uint64_t m_appliedCommands = 0;
    std::vector<float> m_bus;
    std::vector<float> m_pitchOut;
    int64_t m_pitchClock = 0;
    int64_t m_pitchResetClock = 0; // the pitch clock when the time-pitch node was last reset
    bool m_pitchActive = false;
    int64_t m_pitchIdleFrames = 0; // how long the players feeding the time-pitch node have had nothing left
    bool m_pitchStartPending = false;
    int64_t m_pitchStartFrame = 0;
};

} // namespace brisola
