#include "EngineServer.h"

#include "Audio.h"
#include "Jobs.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <sys/socket.h>

namespace brisola::engine {

namespace fs = std::filesystem;

void JobRegistry::begin(const std::string &jobId)
{
    std::lock_guard lock(m_mutex);
    m_jobs[jobId] = Job{{Status{"Uploading", 0.0, 1}}, 0, std::chrono::steady_clock::now()};
}

void JobRegistry::report(const std::string &jobId, const std::string &text, double progress)
{
    std::lock_guard lock(m_mutex);
    Job &job = m_jobs[jobId];
    const double last = job.stages.empty() ? 0.0 : job.stages.back().progress;
    // Progress only moves forward, whatever order the stages report in.
    const double now = std::max(last, std::clamp(progress, 0.0, 1.0));
    if (job.stages.empty() || job.stages.back().text != text)
        job.stages.push_back(Status{text, now, static_cast<int>(job.stages.size()) + 1});
    else
        job.stages.back().progress = now;
    job.updated = std::chrono::steady_clock::now();
}

std::optional<JobRegistry::Status> JobRegistry::poll(const std::string &jobId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end() || it->second.stages.empty())
        return std::nullopt;
    Job &job = it->second;
    const std::size_t answer = std::min(job.unanswered, job.stages.size() - 1);
    job.unanswered = answer + 1;
    return job.stages[answer];
}

bool JobRegistry::knows(const std::string &jobId) const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.contains(jobId);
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

// A job's multipart upload as it arrived: the text fields and the audio, already on disk.
struct Upload {
    std::map<std::string, std::string> fields;
    std::string fileName;
    fs::path file;
    bool hasFile = false;

    Upload() = default;
    Upload(const Upload &) = delete;
    Upload &operator=(const Upload &) = delete;
    ~Upload()
    {
        std::error_code ec;
        if (!file.empty())
            fs::remove(file, ec);
    }
    std::string field(const std::string &name) const
    {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

// Text fields are a title and a few flags; anything longer is not a request of the application.
// The bound holds for each field and for all of them together.
constexpr std::size_t maxFieldBytes = 64 * 1024;
constexpr std::size_t maxFieldsBytes = 64 * 1024;
constexpr std::size_t maxFields = 32;

// Streams the multipart body: the audio part goes straight to `spool`, text fields are kept in memory
// under their own small limit, and the whole body is counted against `maxBytes` as it arrives, so no
// request can make the engine hold more than a small buffer. The application always sends the length
// up front; without it (chunked or compressed bodies) the size could not be refused before reading.
bool receiveUpload(const httplib::Request &req, const httplib::ContentReader &reader, const fs::path &spool,
                   std::size_t maxBytes, Upload &upload, int &status, std::string &problem,
                   const std::function<void(const std::string &)> &audioBegins)
{
    const std::string tooLarge = "The audio file is too large for the engine (the limit is " +
                                 std::to_string((maxBytes + (1u << 20) - 1) >> 20) + " MB).";
    if (!req.is_multipart_form_data()) {
        status = 400;
        problem = "The request carried no audio file.";
        return false;
    }
    if (!req.has_header("Content-Length") || req.has_header("Transfer-Encoding") ||
        req.has_header("Content-Encoding")) {
        status = 411;
        problem = "The engine needs the upload's length before it arrives.";
        return false;
    }
    // A declared length over the limit is refused before a byte of the body is read.
    if (std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > maxBytes) {
        status = 413;
        problem = tooLarge;
        return false;
    }
    std::ofstream out;
    std::string current;
    std::size_t total = 0, fieldsTotal = 0;
    std::string oversizedField;
    bool overLimit = false, writeFailed = false, toFile = false;
    bool ok = reader(
        [&](const httplib::MultipartFormData &part) {
            current = part.name;
            // Only the first audio part is the upload; a repeated one is held like a text field.
            toFile = part.name == "audio" && !upload.hasFile;
            if (toFile) {
                upload.hasFile = true;
                upload.fileName = part.filename;
                audioBegins(upload.field("job_id"));
                upload.file = spool;
                out.open(spool, std::ios::binary | std::ios::trunc);
                writeFailed = !out;
            }
            return !writeFailed;
        },
        [&](const char *data, std::size_t length) {
            total += length;
            if (total > maxBytes) {
                overLimit = true;
                return false;
            }
            if (toFile) {
                out.write(data, static_cast<std::streamsize>(length));
                writeFailed = !out;
                return !writeFailed;
            }
            // An oversized field is dropped but the body is still read to its announced end, so the
            // client gets the refusal instead of a broken connection.
            if (oversizedField.empty()) {
                std::string &value = upload.fields[current];
                fieldsTotal += length;
                if (value.size() + length > maxFieldBytes || fieldsTotal > maxFieldsBytes ||
                    upload.fields.size() > maxFields) {
                    oversizedField = current;
                    upload.fields.clear();
                } else {
                    value.append(data, length);
                }
            }
            return true;
        });
    if (out.is_open())
        out.close();
    if (overLimit) {
        status = 413;
        problem = tooLarge;
        return false;
    }
    if (!oversizedField.empty()) {
        status = 413;
        problem = "The request's text fields are too large for the engine (\"" +
                  oversizedField.substr(0, 40) + "\" passed the limit of " +
                  std::to_string(maxFieldsBytes / 1024) + " KB).";
        return false;
    }
    if (writeFailed || (upload.hasFile && !out)) {
        status = 500;
        problem = "The engine could not store the audio file.";
        return false;
    }
    if (!ok || !upload.hasFile) {
        status = 400;
        problem = ok ? "The request carried no audio file." : "The upload arrived incomplete.";
        return false;
    }
    std::error_code ec;
    if (fs::file_size(upload.file, ec) == 0) {
        status = 400;
        problem = "The audio file is empty.";
        return false;
    }
    return true;
}
} // namespace

void EngineServer::routes()
{
    auto &svr = *m_server;
    // Long job requests hold one server thread each while health and status requests must still be answered.
    svr.new_task_queue = [] { return new httplib::ThreadPool(24); };
    svr.set_payload_max_length(m_config.maxUploadBytes);
    svr.set_keep_alive_timeout(2);
    // One request per connection: the body of a refused request is never read as a next request,
    // and every request passes the token check anew.
    svr.set_keep_alive_max_count(1);
    svr.set_read_timeout(3, 0);

    svr.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (tokenMatches(m_config.token, req.get_header_value("X-BZ-Token")))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 401;
        res.set_header("Connection", "close");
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
        const std::string id = req.get_param_value("job_id");
        // A job is known once its audio begins to arrive; before that, or for the job of an engine
        // that is gone, the client keeps showing its own upload progress.
        const auto status = validJobId(id) ? m_registry.poll(id) : std::nullopt;
        if (!status)
            return fail(res, 404, "The engine does not know this job.", ReplyStyle::json);
        nlohmann::json body{{"status", status->text}, {"progress", status->progress}, {"step", status->step}};
        res.set_content(body.dump(), "application/json");
    });

    // Shared frame of the three jobs: upload streamed into the job folder, work on a worker thread.
    using Work = std::function<void(const Upload &, const std::string &, const fs::path &, const fs::path &)>;
    auto job = [this](const httplib::Request &req, httplib::Response &res,
                      const httplib::ContentReader &reader, ReplyStyle style, bool needsModels,
                      const Work &work) {
        if (needsModels && !m_config.models) {
            // Read the upload to its end first: a reply sent while the client is still sending is lost.
            if (req.is_multipart_form_data() && req.has_header("Content-Length") &&
                !req.has_header("Transfer-Encoding"))
                reader([](const httplib::MultipartFormData &) { return true; },
                       [](const char *, std::size_t) { return true; });
            return fail(res, 503,
                        "The engine was started without its analysis models. " + m_config.modelsProblem,
                        style);
        }
        std::error_code ec;
        const fs::path jobs = m_config.root / "jobs";
        fs::create_directories(jobs, ec);
        // Uploaded songs are the user's own: only the user may read the job folders.
        fs::permissions(jobs, fs::perms::owner_all, fs::perm_options::replace, ec);
        Upload upload;
        std::string problem;
        int problemStatus = 0;
        const auto audioBegins = [this](const std::string &id) {
            if (validJobId(id))
                m_registry.begin(id);
        };
        if (!receiveUpload(req, reader, jobs / (".upload-" + randomJobId()), m_config.maxUploadBytes, upload,
                           problemStatus, problem, audioBegins)) {
            if (const std::string id = upload.field("job_id"); validJobId(id) && m_registry.knows(id))
                m_registry.report(id, "Failed", 1.0);
            return fail(res, problemStatus, problem, style);
        }
        std::string id = upload.field("job_id");
        if (!validJobId(id))
            id = randomJobId();
        m_registry.report(id, "Uploading", 0.0);
        fs::path folder = jobs / id;
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        if (ec)
            return fail(res, 500, "The engine could not create its job folder.", style);
        fs::path audio = folder / safeFileName(upload.fileName);
        fs::rename(upload.file, audio, ec);
        if (ec)
            return fail(res, 500, "The engine could not store the audio file.", style);
        upload.file.clear();
        // The analysis runs on its own thread; this request thread only waits for its result.
        auto task = std::async(std::launch::async, [&] { work(upload, id, folder, audio); });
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

    svr.Post("/api/render", [this, job](const httplib::Request &req, httplib::Response &res,
                                        const httplib::ContentReader &reader) {
        job(req, res, reader, ReplyStyle::plainText, true,
            [&](const Upload &upload, const std::string &id, const fs::path &folder, const fs::path &audio) {
                RenderOptions options;
                options.title = upload.field("title");
                options.sheetType =
                    upload.fields.contains("sheet_type") ? upload.field("sheet_type") : "lead";
                options.bassChords = upload.field("bass_chords") == "1";
                auto out = renderChart(audio, folder, options, *m_config.models,
                                       [&](const std::string &s, double f) { m_registry.report(id, s, f); });
                nlohmann::json body{{"pdf", relativePath(m_config.root, out.pdf)},
                                    {"mscx", relativePath(m_config.root, out.mscx)}};
                res.set_content(body.dump(), "application/json");
            });
    });

    svr.Post("/api/stems", [this, job](const httplib::Request &req, httplib::Response &res,
                                       const httplib::ContentReader &reader) {
        job(req, res, reader, ReplyStyle::plainText, true,
            [&](const Upload &, const std::string &id, const fs::path &folder, const fs::path &audio) {
                auto files =
                    separateStems(audio, folder, *m_config.models,
                                  [&](const std::string &s, double f) { m_registry.report(id, s, f); });
                nlohmann::json stems = nlohmann::json::object();
                for (const auto &[name, path] : files)
                    stems[name] = relativePath(m_config.root, path);
                res.set_content(nlohmann::json{{"stems", stems}}.dump(), "application/json");
            });
    });

    svr.Post("/api/sections", [this, job](const httplib::Request &req, httplib::Response &res,
                                          const httplib::ContentReader &reader) {
        job(req, res, reader, ReplyStyle::json, false,
            [&](const Upload &, const std::string &id, const fs::path &, const fs::path &audio) {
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
        // A partial upload grows while its request lasts; one that stopped growing was left by an
        // engine that died mid-upload (another engine may share this folder, so never a live one).
        const bool partialUpload = entry.path().filename().string().starts_with(".upload-");
        const auto keep =
            partialUpload ? std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::minutes(2))
                          : std::chrono::duration_cast<fs::file_time_type::duration>(m_config.retention);
        if (!ec && now - written > keep)
            fs::remove_all(entry.path(), ec);
    }
    m_registry.forgetOlderThan(m_config.retention);
}

bool EngineServer::listen()
{
    // The HTTP service listens on a socket in a folder only this user may enter; the gate in
    // front of it holds the port.
    char folder[] = "/tmp/bzengine-XXXXXX";
    if (!::mkdtemp(folder))
        return false;
    const std::string socketPath = std::string(folder) + "/service";
    const auto removeFolder = [&] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    };
    m_server->set_address_family(AF_UNIX);
    auto gate = std::make_unique<RequestGate>(m_config.token, socketPath);
    if (!m_server->bind_to_port(socketPath, 80) || !gate->bind(m_config.port)) {
        removeFolder();
        return false;
    }
    m_gate = std::move(gate);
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
    std::thread service([this] { m_server->listen_after_bind(); });
    m_gate->serve();
    m_server->stop();
    service.join();
    removeFolder();
    return true;
}

void EngineServer::stop()
{
    if (m_running.exchange(false)) {
        m_gate->stop();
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
