#include "EngineServer.h"

#include "Audio.h"
#include "Jobs.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <future>
#include <iostream>
#include <random>

namespace brisola::engine {

namespace fs = std::filesystem;

void JobRegistry::report(const std::string &jobId, const std::string &text, double progress)
{
    std::lock_guard lock(m_mutex);
    Status &s = m_jobs[jobId];
    if (s.text != text) {
        s.text = text;
        ++s.step;
    }
    // Progress only moves forward, whatever order the stages report in.
    s.progress = std::max(s.progress, std::clamp(progress, 0.0, 1.0));
    s.updated = std::chrono::steady_clock::now();
}

std::optional<JobRegistry::Status> JobRegistry::find(const std::string &jobId) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return std::nullopt;
    return it->second;
}

void JobRegistry::forgetOlderThan(std::chrono::seconds age)
{
    std::lock_guard lock(m_mutex);
    auto now = std::chrono::steady_clock::now();
    std::erase_if(m_jobs, [&](const auto &entry) { return now - entry.second.updated > age; });
}

EngineServer::EngineServer(ServerConfig config)
    : m_config(std::move(config)), m_server(std::make_unique<httplib::Server>())
{
    routes();
}

EngineServer::~EngineServer()
{
    stop();
}

bool EngineServer::tokenMatches(const std::string &expected, const std::string &given)
{
    // Constant time over the expected length, so the comparison leaks nothing about the token.
    unsigned char diff = expected.size() == given.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return diff == 0 && !expected.empty();
}

std::string EngineServer::safeFileName(const std::string &clientName)
{
    std::string base = clientName;
    auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    std::string out;
    for (char c : base) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_' || c == ' ';
        out += plain ? c : '_';
    }
    while (!out.empty() && (out.front() == '.' || out.front() == ' '))
        out.erase(out.begin());
    if (out.size() > 100)
        out = out.substr(out.size() - 100);
    return out.empty() ? "audio" : "input-" + out;
}

bool EngineServer::validJobId(const std::string &jobId)
{
    if (jobId.empty() || jobId.size() > 64)
        return false;
    for (char c : jobId)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

namespace {

std::string relativePath(const fs::path &root, const fs::path &file)
{
    return fs::relative(file, root).generic_string();
}

std::string randomJobId()
{
    std::random_device rd;
    std::uniform_int_distribution<int> hex(0, 15);
    std::string id = "local-";
    for (int i = 0; i < 24; ++i)
        id += "0123456789abcdef"[hex(rd)];
    return id;
}

enum class ReplyStyle { plainText, json };

void fail(httplib::Response &res, int status, const std::string &message, ReplyStyle style)
{
    res.status = status;
    if (style == ReplyStyle::json)
        res.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
    else
        res.set_content(message, "text/plain; charset=utf-8");
}

} // namespace

void EngineServer::routes()
{
    auto &svr = *m_server;
    // Long job requests hold one server thread each while health and status requests must still be answered.
    svr.new_task_queue = [] { return new httplib::ThreadPool(24); };
    svr.set_payload_max_length(m_config.maxUploadBytes);
    svr.set_keep_alive_timeout(2);

    svr.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (tokenMatches(m_config.token, req.get_header_value("X-BZ-Token")))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 401;
        res.set_content("This request is not authorised.", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    svr.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return;
        if (res.status == 413)
            res.set_content("The audio file is too large for the engine (the limit is 1 GB).",
                            "text/plain; charset=utf-8");
        else if (res.status == 404)
            res.set_content("The engine does not know this request.", "text/plain; charset=utf-8");
        else
            res.set_content("The engine could not handle this request.", "text/plain; charset=utf-8");
    });

    svr.Get("/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"status":"ok"})", "application/json");
    });

    svr.Get("/api/status", [this](const httplib::Request &req, httplib::Response &res) {
        std::string id = req.get_param_value("job_id");
        auto status = m_registry.find(id);
        // A poll can arrive before the job's upload has: the audio is still on its way.
        nlohmann::json body{{"status", status ? status->text : "Uploading"},
                            {"progress", status ? status->progress : 0.0},
                            {"step", status ? status->step : 1}};
        res.set_content(body.dump(), "application/json");
    });

    // Shared frame of the three jobs: job folder, upload, work on a worker thread.
    auto job =
        [this](const httplib::Request &req, httplib::Response &res, ReplyStyle style, bool needsModels,
               const std::function<void(const std::string &, const fs::path &, const fs::path &)> &work) {
            if (needsModels && !m_config.models)
                return fail(res, 503,
                            "The engine was started without its analysis models. " + m_config.modelsProblem,
                            style);
            if (!req.has_file("audio"))
                return fail(res, 400, "The request carried no audio file.", style);
            std::string id = req.has_file("job_id") ? req.get_file_value("job_id").content : "";
            if (!validJobId(id))
                id = randomJobId();
            m_registry.report(id, "Uploading", 0.0);
            const auto file = req.get_file_value("audio");
            if (file.content.empty())
                return fail(res, 400, "The audio file is empty.", style);
            fs::path folder = m_config.root / "jobs" / id;
            std::error_code ec;
            fs::create_directories(m_config.root / "jobs", ec);
            // Uploaded songs are the user's own: only the user may read the job folders.
            fs::permissions(m_config.root / "jobs", fs::perms::owner_all, fs::perm_options::replace, ec);
            fs::remove_all(folder, ec);
            fs::create_directories(folder, ec);
            if (ec)
                return fail(res, 500, "The engine could not create its job folder.", style);
            fs::path audio = folder / safeFileName(file.filename);
            {
                std::ofstream out(audio, std::ios::binary | std::ios::trunc);
                out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
                if (!out)
                    return fail(res, 500, "The engine could not store the audio file.", style);
            }
            // The analysis runs on its own thread; this request thread only waits for its result.
            auto task = std::async(std::launch::async, [&] { work(id, folder, audio); });
            try {
                task.get();
            } catch (const EngineFailure &e) {
                m_registry.report(id, "Failed", 1.0);
                return fail(res, 422, e.what(), style);
            } catch (const std::exception &e) {
                std::cerr << "job " << id << " failed: " << e.what() << std::endl;
                m_registry.report(id, "Failed", 1.0);
                return fail(res, 500, "The engine failed while analysing the audio.", style);
            }
        };

    svr.Post("/api/render", [this, job](const httplib::Request &req, httplib::Response &res) {
        job(req, res, ReplyStyle::plainText, true,
            [&](const std::string &id, const fs::path &folder, const fs::path &audio) {
                RenderOptions options;
                options.title = req.has_file("title") ? req.get_file_value("title").content : "";
                options.sheetType =
                    req.has_file("sheet_type") ? req.get_file_value("sheet_type").content : "lead";
                options.bassChords =
                    req.has_file("bass_chords") && req.get_file_value("bass_chords").content == "1";
                auto out = renderChart(audio, folder, options, *m_config.models,
                                       [&](const std::string &s, double f) { m_registry.report(id, s, f); });
                nlohmann::json body{{"pdf", relativePath(m_config.root, out.pdf)},
                                    {"mscx", relativePath(m_config.root, out.mscx)}};
                res.set_content(body.dump(), "application/json");
            });
    });

    svr.Post("/api/stems", [this, job](const httplib::Request &req, httplib::Response &res) {
        job(req, res, ReplyStyle::plainText, true,
            [&](const std::string &id, const fs::path &folder, const fs::path &audio) {
                auto files =
                    separateStems(audio, folder, *m_config.models,
                                  [&](const std::string &s, double f) { m_registry.report(id, s, f); });
                nlohmann::json stems = nlohmann::json::object();
                for (const auto &[name, path] : files)
                    stems[name] = relativePath(m_config.root, path);
                res.set_content(nlohmann::json{{"stems", stems}}.dump(), "application/json");
            });
    });

    svr.Post("/api/sections", [this, job](const httplib::Request &req, httplib::Response &res) {
        job(req, res, ReplyStyle::json, false,
            [&](const std::string &id, const fs::path &, const fs::path &audio) {
                auto sections =
                    findSections(audio, [&](const std::string &s, double f) { m_registry.report(id, s, f); });
                nlohmann::json list = nlohmann::json::array();
                for (const auto &s : sections)
                    list.push_back({{"start", std::round(s.start * 1000) / 1000}, {"title", s.title}});
                res.set_content(nlohmann::json{{"sections", list}}.dump(), "application/json");
            });
    });
}

void EngineServer::removeExpiredJobs()
{
    std::error_code ec;
    const fs::path jobs = m_config.root / "jobs";
    const auto now = fs::file_time_type::clock::now();
    for (const auto &entry : fs::directory_iterator(jobs, ec)) {
        auto written = entry.last_write_time(ec);
        if (!ec && now - written > m_config.retention)
            fs::remove_all(entry.path(), ec);
    }
    m_registry.forgetOlderThan(m_config.retention);
}

bool EngineServer::listen()
{
    if (!m_server->bind_to_port("127.0.0.1", m_config.port))
        return false;
    m_running = true;
    removeExpiredJobs();
    m_sweeper = std::thread([this] {
        std::unique_lock lock(m_sweepMutex);
        while (m_running) {
            m_sweepWake.wait_for(lock, std::chrono::minutes(10));
            if (m_running)
                removeExpiredJobs();
        }
    });
    bool ok = m_server->listen_after_bind();
    return ok;
}

void EngineServer::stop()
{
    if (m_running.exchange(false)) {
        m_server->stop();
        {
            std::lock_guard lock(m_sweepMutex);
        }
        m_sweepWake.notify_all();
    }
    if (m_sweeper.joinable() && m_sweeper.get_id() != std::this_thread::get_id())
        m_sweeper.join();
}

} // namespace brisola::engine
