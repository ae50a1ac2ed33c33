#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace releasefeed {

// A file the server hands out, and how: whole, in chunks without a declared length, or cut off
// after some bytes while the declared length promises all of them.
struct ServedFile {
    enum class Delivery { Whole, Chunked, CutShort };
    std::string body;
    Delivery delivery = Delivery::Whole;
    std::size_t cutAfter = 0;
};

// One release in a feed document.
struct FeedEntry {
    std::string version;
    std::string displayVersion;
    std::string platform;
    std::string url;
    std::uint64_t length = 0;
    std::string signature; // base64
};

std::string feedDocument(const std::vector<FeedEntry> &entries);
// This machine's platform name as the application names it ("linux-x86_64").
std::string currentPlatform();

// A release feed on 127.0.0.1: GET of a path set with serve() answers its file, anything else 404.
class FeedServer {
public:
    FeedServer();
    ~FeedServer();
    FeedServer(const FeedServer &) = delete;
    FeedServer &operator=(const FeedServer &) = delete;

    // Listens on the port (0: any free one) in a thread of its own; returns the port, or -1.
    int start(int port = 0);
    void stop();
    // "http://127.0.0.1:<port>"
    std::string address() const;
    void serve(const std::string &path, ServedFile file);
    // How many requests reached a path.
    int requests(const std::string &path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listening = false;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const ServedFile>> m_files;
    std::map<std::string, int> m_requests;
};

} // namespace releasefeed
