#pragma once

#include "Models.h"
#include "RequestGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace brisola::engine {

struct ServerConfig {
    std::filesystem::path root; // working directory; output paths are relative to it
    std::string token;
    int port = 8765;
    std::optional<Models> models; // absent when started without models
    std::string modelsProblem;    // why they are absent
    std::size_t maxUploadBytes = std::size_t(1) << 30;
    std::chrono::seconds retention = std::chrono::hours(6);
};

// Progress of the jobs that the client polls by job id. The stages of a job can pass faster than the
// client polls, so each poll is answered with the next stage no poll has seen yet, one per poll, until
// the current one: every stage is shown, in order, and progress never goes backwards.
class JobRegistry {
public:
    struct Status {
        std::string text;
        double progress = 0;
        int step = 0; // 1 for the first stage
    };
    // The job's upload has begun: it is known from here on, with its stages started afresh.
    void begin(const std::string &jobId);
    // A text other than the current stage's starts the next stage.
    void report(const std::string &jobId, const std::string &text, double progress);
    // Answers one status poll; nothing for a job never begun (or forgotten).
    std::optional<Status> poll(const std::string &jobId);
    bool knows(const std::string &jobId) const;
    void forgetOlderThan(std::chrono::seconds age);

private:
    struct Job {
        std::vector<Status> stages; // in the order reported; the last one is current
        std::size_t unanswered = 0; // the first stage no poll has answered yet
        std::chrono::steady_clock::time_point updated;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Job> m_jobs;
};

// The engine's HTTP service on 127.0.0.1: health, status and the three jobs.
class EngineServer {
public:
    explicit EngineServer(ServerConfig config);
    ~EngineServer();
    EngineServer(const EngineServer &) = delete;
    EngineServer &operator=(const EngineServer &) = delete;

    // Binds and serves until stop(); returns false when the port cannot be bound.
    bool listen();
    void stop();

    // Removes job folders older than the retention period.
    void removeExpiredJobs();

    static bool tokenMatches(const std::string &expected, const std::string &given);
    static std::string safeFileName(const std::string &clientName);
    static bool validJobId(const std::string &jobId);

private:
    void routes();

    ServerConfig m_config;
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<RequestGate> m_gate;
    JobRegistry m_registry;
    std::atomic<bool> m_running{false};
    std::mutex m_sweepMutex;
    std::condition_variable m_sweepWake;
    std::thread m_sweeper;
};

} // namespace brisola::engine
