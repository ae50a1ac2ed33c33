#include "FeedServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/utsname.h>

namespace releasefeed {

std::string feedDocument(const std::vector<FeedEntry> &entries)
{
    // Starting from an empty array means no entries still give {"items": []}.
    nlohmann::json items = nlohmann::json::array();
    for (const FeedEntry &entry : entries)
        items.push_back({{"version", entry.version},
                         {"displayVersion", entry.displayVersion},
                         {"platform", entry.platform},
                         {"url", entry.url},
                         {"length", entry.length},
                         {"signature", entry.signature}});
    return nlohmann::json{{"items", items}}.dump(2);
}

std::string currentPlatform()
{
    struct utsname name {};
    uname(&name);
    // uname's machine name is appended as is, e.g. "x86_64" gives "linux-x86_64".
    return std::string("linux-") + name.machine;
}

FeedServer::FeedServer() : m_server(std::make_unique<httplib::Server>())
{
    m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        std::shared_ptr<const ServedFile> file;
        {
            std::lock_guard lock(m_mutex);
            // Counted before the lookup, so requests() also reports paths that were answered 404.
            ++m_requests[request.path];
            const auto it = m_files.find(request.path);
            if (it != m_files.end())
                file = it->second;
        }
        if (!file) {
            response.status = 404;
            return;
        }
        // Only the suffix decides the content type; every path not ending in ".json" is sent as
        // gzip.
        const char *type = request.path.ends_with(".json") ? "application/json" : "application/gzip";
        switch (file->delivery) {
        case ServedFile::Delivery::Whole:
            response.set_content(file->body, type);
            break;
        case ServedFile::Delivery::Chunked:
            // No length is declared; offset counts bytes already sent and each call writes at most
            // 16 KiB, so a 40000-byte body goes out as 16384, 16384 and 7232 bytes, then done().
            response.set_chunked_content_provider(type, [file](size_t offset, httplib::DataSink &sink) {
                if (offset >= file->body.size()) {
                    sink.done();
                    return true;
                }
                const size_t size = std::min<size_t>(16 * 1024, file->body.size() - offset);
                return sink.write(file->body.data() + offset, size);
            });
            break;
        case ServedFile::Delivery::CutShort:
            // The full size is declared, but bytes up to cutAfter are written and the next call
            // returns false; with a 1000-byte body and cutAfter 300 the client gets 300 bytes
            // before the connection drops.
            response.set_content_provider(
                file->body.size(), type, [file](size_t offset, size_t, httplib::DataSink &sink) {
                    if (offset >= file->cutAfter)
                        return false; // drops the connection
                    return sink.write(file->body.data() + offset, file->cutAfter - offset);
                });
            break;
        }
    });
}

FeedServer::~FeedServer()
{
    stop();
}

int FeedServer::start(int port)
{
    // Both bind calls leave -1 in m_port when binding fails.
    if (port == 0)
        m_port = m_server->bind_to_any_port("127.0.0.1");
    else
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port < 0)
        return -1;
    // Set before the thread starts, so a stop() right after start() waits for the loop instead of
    // stopping a server not yet running.
    m_listening = true;
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        // Cleared when the loop ends, even if it never ran, so the wait in stop() cannot spin
        // forever.
        m_listening = false;
    });
    return m_port;
}

void FeedServer::stop()
{
    // Not joinable when never started or already stopped, which makes the destructor's call and
    // repeated calls do nothing.
    if (m_thread.joinable()) {
        // The socket already takes connections; stop() only reaches a loop that has begun.
        while (m_listening && !m_server->is_running())
            std::this_thread::yield();
        m_server->stop();
        m_thread.join();
    }
}

std::string FeedServer::address() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void FeedServer::serve(const std::string &path, ServedFile file)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier file at the path; requests already in flight keep the one they took.
    m_files[path] = std::make_shared<const ServedFile>(std::move(file));
}

int FeedServer::requests(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : it->second;
}

} // namespace releasefeed
