// A stand-in for the analysis engine, for tests and benchmarks only. It speaks the engine's HTTP
// protocol on 127.0.0.1 at BRISOLA_ENGINE_PORT, behaves as "fake-engine.json" in its working
// directory says, and records what it receives under "fake-engine-records/" (and, per launch, what
// it was started with: its ids, arguments, environment and descriptors).
//
// fake-engine.json (every key optional):
//   "exitAtOnce": {"stderr": text, "code": n}   print the text ("{token}": the token) and exit at once
//   "health": "ok" | "down" | "vanish-once" | "deaf-once"
//                                                vanish-once: exit right after the first healthy answer,
//                                                unless an earlier instance has already gone away;
//                                                deaf-once: stop listening then but keep running
//   "replyDelayMs": n                            wait before answering a job
//   "replyAfterPolls": n                         answer a job only once n status polls for it have
//                                                arrived here (at most 30 s): the client sends a poll
//                                                only after it has handled the answer to the one before
//   "statusReply": object                        body of a status answer for a known job
//   "replies": {"/api/render": {"code": n, "body": text}}   "{job}" in the body becomes the job id
//   "files": {"relative/path": text}             written for every job before it answers
//   "recordBodies": bool                         keep every job body in a file (default true)
//   "ignoreTerm": bool                           ignore the termination signal
//   "spawnChild": bool                           start a child process in the same group
//   "lifetimeSeconds": n                         exit after this long whatever happens (default 300)
#include "OpenDescriptors.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kRecords = "fake-engine-records";
const fs::path kVanished = kRecords / "vanished";
std::mutex gMutex;
std::set<std::string> gKnownJobs;
std::map<std::string, int> gPolls; // status polls received for a known job
int gRequestCount = 0;

json readConfig()
{
    std::ifstream in("fake-engine.json");
    if (!in)
        return json::object();
    json config = json::parse(in, nullptr, false);
    return config.is_object() ? config : json::object();
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void writeFile(const fs::path &path, const std::string &content)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void appendRecord(const json &record)
{
    std::lock_guard lock(gMutex);
    std::ofstream(kRecords / "requests.jsonl", std::ios::app) << record.dump() << "\n";
}

std::string quotedParameter(const std::string &line, const std::string &name)
{
    const std::string key = name + "=\"";
    const size_t start = line.find(key);
    if (start == std::string::npos)
        return {};
    const size_t from = start + key.size();
    const size_t end = line.find('"', from);
    return end == std::string::npos ? std::string() : line.substr(from, end - from);
}

// Reads the text fields and the file part's header from the start of a multipart body.
void parseMultipart(const std::string &head, const std::string &boundary, uint64_t total, json &record)
{
    const std::string delimiter = "--" + boundary + "\r\n";
    size_t at = 0;
    json fields = json::object();
    for (int part = 0; part < 64 && head.compare(at, delimiter.size(), delimiter) == 0; ++part) {
        at += delimiter.size();
        const size_t headersEnd = head.find("\r\n\r\n", at);
        if (headersEnd == std::string::npos)
            break;
        const std::string headers = head.substr(at, headersEnd - at);
        at = headersEnd + 4;
        const std::string name = quotedParameter(headers, "name");
        if (headers.find("filename=\"") != std::string::npos) {
            record["fileField"] = name;
            record["fileName"] = quotedParameter(headers, "filename");
            const size_t typeAt = headers.find("Content-Type: ");
            record["fileContentType"] = typeAt == std::string::npos ? "" : headers.substr(typeAt + 14);
            const uint64_t trailer = boundary.size() + 8; // CR LF "--" boundary "--" CR LF
            record["fileSize"] = total >= at + trailer ? total - at - trailer : 0;
            break;
        }
        const size_t end = head.find("\r\n--" + boundary, at);
        if (end == std::string::npos)
            break;
        fields[name] = head.substr(at, end - at);
        at = end + 2;
    }
    record["fields"] = fields;
}

} // namespace

int main(int argc, char **argv)
{
    // What it was started with, before it opens anything of its own.
    const std::vector<std::string> descriptors = descriptorsAboveStandardError();
    const json config = readConfig();
    fs::create_directories(kRecords);
    const char *portText = std::getenv("BRISOLA_ENGINE_PORT");
    const char *tokenText = std::getenv("BZ_AUTH_TOKEN");
    const int port = portText ? std::atoi(portText) : 0;
    const std::string token = tokenText ? tokenText : "";
    const int lifetime = config.value("lifetimeSeconds", 300);

    json launch;
    launch["pid"] = getpid();
    launch["pgid"] = getpgrp();
    launch["sid"] = getsid(0);
    launch["cwd"] = fs::current_path().string();
    launch["port"] = port;
    launch["argv"] = json::array();
    for (int i = 0; i < argc; ++i)
        launch["argv"].push_back(argv[i]);
    launch["env"] = json::object();
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            launch["env"][text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::error_code error;
    launch["stdin"] = fs::read_symlink("/proc/self/fd/0", error).string();
    launch["descriptors"] = descriptors;

    if (config.value("ignoreTerm", false))
        std::signal(SIGTERM, SIG_IGN);
    if (config.value("spawnChild", false)) {
        const pid_t child = fork();
        if (child == 0) {
            for (int second = 0; second < lifetime; ++second) // bounded
                sleep(1);
            _exit(0);
        }
        launch["child"] = child;
    }
    writeFile(kRecords / ("launch-" + std::to_string(getpid()) + ".json"), launch.dump(2));

    if (config.contains("exitAtOnce")) {
        const json &exit = config["exitAtOnce"];
        std::fputs(replaceAll(exit.value("stderr", std::string()), "{token}", token).c_str(), stderr);
        return exit.value("code", 3);
    }

    std::printf("fake engine %d listening on 127.0.0.1:%d\n", int(getpid()), port);
    std::fprintf(stderr, "fake engine %d writes to its error stream\n", int(getpid()));
    std::fflush(stdout);

    // Whatever the tests do, this process does not outlive its time.
    std::thread([lifetime] {
        std::this_thread::sleep_for(std::chrono::seconds(lifetime));
        _exit(0);
    }).detach();

    httplib::Server server;
    std::atomic<bool> vanishNow{false};

    // Keeps the body raw: the library would otherwise parse a multipart body and drop its bytes.
    server.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
        auto &headers = const_cast<httplib::Headers &>(request.headers);
        const auto it = headers.find("Content-Type");
        if (it != headers.end() && it->second.rfind("multipart/", 0) == 0) {
            const std::string original = it->second;
            headers.erase(it);
            headers.emplace("Content-Type", "application/octet-stream");
            headers.emplace("X-Fake-Original-Content-Type", original);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    const auto baseRecord = [&](const httplib::Request &request) {
        json record;
        record["pid"] = getpid();
        record["port"] = port;
        record["method"] = request.method;
        record["path"] = request.path;
        record["target"] = request.target;
        record["jobId"] = request.get_param_value("job_id");
        record["token"] = request.get_header_value("X-BZ-Token");
        record["tokenMatches"] = request.get_header_value("X-BZ-Token") == token;
        record["cacheControl"] = request.get_header_value("Cache-Control");
        record["hasContentType"] = request.has_header("Content-Type");
        return record;
    };

    server.Get("/", [&](const httplib::Request &request, httplib::Response &response) {
        appendRecord(baseRecord(request));
        const json config = readConfig();
        const std::string health = config.value("health", std::string("ok"));
        if (request.get_header_value("X-BZ-Token") != token) {
            response.status = 401;
            response.set_content(R"({"error":"bad token"})", "application/json");
            return;
        }
        if (health == "down" || (health == "down-once" && !fs::exists(kVanished))) {
            if (health == "down-once")
                writeFile(kVanished, std::to_string(getpid()));
            response.status = 503;
            response.set_content(R"({"status":"starting"})", "application/json");
            return;
        }
        if ((health == "vanish-once" || health == "deaf-once") && !fs::exists(kVanished)) {
            writeFile(kVanished, std::to_string(getpid()));
            vanishNow = health == "vanish-once";
            server.stop(); // no new connection from here on; this answer still goes out
        }
        response.set_content(R"({"status":"ok","engine":"fake"})", "application/json");
    });

    server.Get("/api/status", [&](const httplib::Request &request, httplib::Response &response) {
        appendRecord(baseRecord(request));
        bool known = false;
        {
            std::lock_guard lock(gMutex);
            known = gKnownJobs.count(request.get_param_value("job_id")) > 0;
            if (known)
                ++gPolls[request.get_param_value("job_id")];
        }
        if (request.get_header_value("X-BZ-Token") != token || !known) {
            response.status = known ? 401 : 404;
            response.set_content(R"({"error":"unknown job"})", "application/json");
            return;
        }
        const json config = readConfig();
        const json reply = config.value(
            "statusReply", json{{"status", "Analysing the song"}, {"progress", 0.5}, {"step", 2}});
        response.set_content(reply.dump(), "application/json");
    });

    const auto job = [&](const httplib::Request &request, httplib::Response &response,
                         const httplib::ContentReader &reader) {
        const json config = readConfig();
        json record = baseRecord(request);
        const std::string contentType = request.get_header_value("X-Fake-Original-Content-Type");
        record["contentType"] = contentType;
        record["contentLength"] = request.get_header_value("Content-Length");
        const bool keepBody = config.value("recordBodies", true);
        int number = 0;
        {
            std::lock_guard lock(gMutex);
            number = ++gRequestCount;
        }
        const fs::path bodyPath =
            kRecords / ("body-" + std::to_string(getpid()) + "-" + std::to_string(number) + ".bin");
        std::ofstream body;
        if (keepBody)
            body.open(bodyPath, std::ios::binary);
        std::string head;
        uint64_t total = 0;
        reader([&](const char *data, size_t length) {
            if (head.size() < 65536)
                head.append(data, std::min(length, size_t(65536) - head.size()));
            if (keepBody)
                body.write(data, std::streamsize(length));
            total += length;
            return true;
        });
        body.close();
        record["bodySize"] = total;
        if (keepBody)
            record["bodyFile"] = fs::absolute(bodyPath).string();
        const std::string boundaryKey = "boundary=";
        const size_t boundaryAt = contentType.find(boundaryKey);
        if (boundaryAt != std::string::npos)
            parseMultipart(head, contentType.substr(boundaryAt + boundaryKey.size()), total, record);
        const std::string jobId =
            record.contains("fields") ? record["fields"].value("job_id", std::string()) : "";
        {
            std::lock_guard lock(gMutex);
            gKnownJobs.insert(jobId);
        }
        appendRecord(record);

        if (request.get_header_value("X-BZ-Token") != token) {
            response.status = 401;
            response.set_content("The engine refused the request.", "text/plain");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(config.value("replyDelayMs", 0)));
        const int pollsWanted = config.value("replyAfterPolls", 0);
        for (int round = 0; round < 3000; ++round) { // 30 s at most
            {
                std::lock_guard lock(gMutex);
                if (gPolls[jobId] >= pollsWanted)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }

        const std::string dir = "out/" + jobId;
        if (config.contains("files")) {
            for (const auto &[path, content] : config["files"].items())
                writeFile(replaceAll(path, "{job}", jobId), content.get<std::string>());
        }
        const json replies = config.value("replies", json::object());
        if (replies.contains(request.path)) {
            const json &reply = replies[request.path];
            response.status = reply.value("code", 200);
            response.set_content(replaceAll(reply.value("body", std::string()), "{job}", jobId),
                                 "text/plain");
            return;
        }
        json reply;
        if (request.path == "/api/render") {
            writeFile(dir + "/chart.pdf", "%PDF-1.4 fake chart\n");
            writeFile(dir + "/score.mscx", "<museScore version=\"4.20\"/>\n");
            reply = {{"pdf", dir + "/chart.pdf"}, {"mscx", dir + "/score.mscx"}};
        } else if (request.path == "/api/stems") {
            writeFile(dir + "/vocals.wav", "RIFF vocals");
            writeFile(dir + "/drums.wav", "RIFF drums");
            reply = {{"stems", {{"vocals", dir + "/vocals.wav"}, {"drums", dir + "/drums.wav"}}}};
        } else {
            reply = {{"sections", json::array({{{"start", 0}, {"title", "Intro"}},
                                               {{"start", 12.5}, {"title", "Verse"}}})}};
        }
        response.set_content(reply.dump(), "application/json");
    };
    server.Post("/api/render", job);
    server.Post("/api/stems", job);
    server.Post("/api/sections", job);

    // Called once the answer has been written: the moment to vanish after a healthy answer.
    server.set_logger([&](const httplib::Request &, const httplib::Response &) {
        if (vanishNow) {
            std::fflush(nullptr);
            _exit(0);
        }
    });

    // The client closes the port it picked before this process binds it, and tests running beside
    // this one may hold it for a moment in between: wait for it a while (within the client's wait
    // for a healthy engine) rather than fail a test over a neighbour's socket.
    bool bound = false;
    for (int attempt = 0; port > 0 && attempt < 200 && !bound; ++attempt) {
        bound = server.bind_to_port("127.0.0.1", port);
        if (!bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!bound) {
        std::fprintf(stderr, "fake engine: cannot listen on 127.0.0.1:%d\n", port);
        return 4;
    }
    server.listen_after_bind();
    // A deaf engine has stopped listening but stays until it is ended.
    for (int second = 0; second < lifetime; ++second)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    return 0;
}
