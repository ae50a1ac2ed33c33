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

// Progress of the jobs that the client polls by job id.
class JobRegistry {
public:
    struct Status {
        std::string text;
        double progress = 0;
        int step = 0;
        std::chrono::steady_clock::time_point updated;
    };
    void report(const std::string &jobId, const std::string &text, double progress);
    std::optional<Status> find(const std::string &jobId) const;
    void forgetOlderThan(std::chrono::seconds age);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Status> m_jobs;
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
