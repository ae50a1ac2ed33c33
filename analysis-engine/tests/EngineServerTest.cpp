/*
 * Tests EngineServer's static checks first: exact token comparison, turning a client file name
 * into a stored one, and job-id validation. JobRegistry is then driven directly to show that each
 * poll replays one stage, in order, with progress that never falls, even when a worker thread
 * races the poller. The expiry sweep is run on a prepared jobs folder. The remaining tests start a
 * real server on a thread with a 256 KiB upload limit. They use httplib and raw sockets to check
 * that oversized, unbounded, unauthorised or stalled requests are refused, closed or outlasted
 * without filling memory or disk.
 */
#include "EngineServer.h"
#include "LoopbackPort.h"
#include "TestLoop.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

using namespace brisola::engine;
using brisola::engine::test::freeLoopbackPort;
namespace fs = std::filesystem;

// Only an exact byte match is accepted. A changed last character, one character missing or extra,
// an empty value and a change of case are all refused.
TEST(EngineServer, comparesTheTokenExactly)
{
    struct Case {
        const char *given;
        bool accepted;
    };
    const std::string token = "a1b2c3d4";
    for (Case c : {Case{"a1b2c3d4", true}, Case{"a1b2c3d5", false}, Case{"a1b2c3d", false},
                   Case{"a1b2c3d44", false}, Case{"", false}, Case{"A1B2C3D4", false}}) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(EngineServer::tokenMatches(token, c.given), c.accepted);
    }
    // An empty expected token accepts nothing, not even an empty one.
    EXPECT_FALSE(EngineServer::tokenMatches("", ""));
}

// The stored name keeps only the last component after either "/" or "\" and is prefixed "input-".
// A leading dot is dropped, and quotes and each non-ASCII byte become "_". For example, the two
// bytes of "é" become "__", giving "input-caf__ _live_.aif". Names with nothing left, such as ".."
// or "", become "audio".
TEST(EngineServer, keepsOnlyAPlainBaseNameOfTheClientsFileName)
{
    struct Case {
        const char *given;
        const char *stored;
    };
    for (Case c : {Case{"song.mp3", "input-song.mp3"}, Case{"../../etc/passwd", "input-passwd"},
                   Case{"C:\\Music\\take 2.wav", "input-take 2.wav"}, Case{"..", "audio"}, Case{"", "audio"},
                   Case{".hidden.m4a", "input-hidden.m4a"},
                   Case{"caf\xC3\xA9 \"live\".aif", "input-caf__ _live_.aif"}}) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(EngineServer::safeFileName(c.given), c.stored);
    }
}

TEST(EngineServer, acceptsOnlyPlainJobIds)
{
    EXPECT_TRUE(EngineServer::validJobId("0F8B2C1D-3E4A-4B5C-8D9E-0A1B2C3D4E5F"));
    EXPECT_FALSE(EngineServer::validJobId("../x"));
    EXPECT_FALSE(EngineServer::validJobId(""));
    // A 65-character id is refused as too long.
    EXPECT_FALSE(EngineServer::validJobId(std::string(65, 'A')));
}

TEST(JobRegistry, answersEveryStageInOrderOnePerPollUntilTheCurrentOne)
{
    JobRegistry registry;
    EXPECT_FALSE(registry.poll("JOB-1"));
    EXPECT_FALSE(registry.knows("JOB-1"));
    registry.begin("JOB-1");
    EXPECT_TRUE(registry.knows("JOB-1"));
    // All of these pass before the first poll, as a short song's stages do within one poll interval.
    registry.report("JOB-1", "Reading your audio", 0.05);
    registry.report("JOB-1", "Finding the beat", 0.15);
    registry.report("JOB-1", "Finding the beat", 0.3);
    registry.report("JOB-1", "Reading the chords", 0.2); // reported lower: held where it was
    registry.report("JOB-1", "Writing the chart", 0.8);
    struct Answer {
        const char *text;
        double progress;
        int step;
    };
    const auto expectPoll = [&](const Answer &a) {
        SCOPED_TRACE(a.text);
        const auto status = registry.poll("JOB-1");
        ASSERT_TRUE(status);
        EXPECT_EQ(status->text, a.text);
        EXPECT_DOUBLE_EQ(status->progress, a.progress);
        EXPECT_EQ(status->step, a.step);
    };
    for (const Answer &a : {Answer{"Uploading", 0.0, 1}, Answer{"Reading your audio", 0.05, 2},
                            Answer{"Finding the beat", 0.3, 3}, Answer{"Reading the chords", 0.3, 4},
                            Answer{"Writing the chart", 0.8, 5}, Answer{"Writing the chart", 0.8, 5}})
        expectPoll(a);
    // Caught up: the current stage is answered as it moves, a new one at the next poll.
    registry.report("JOB-1", "Writing the chart", 0.9);
    expectPoll({"Writing the chart", 0.9, 5});
    registry.report("JOB-1", "Done", 1.0);
    expectPoll({"Done", 1.0, 6});
    // The same job id sent again starts afresh.
    registry.begin("JOB-1");
    expectPoll({"Uploading", 0.0, 1});
    // Another id stays unknown even while JOB-1 exists.
    EXPECT_FALSE(registry.poll("JOB-2"));
}

// The worker reports each stage after "Uploading" 101 times, with progress (i + k/100)/6, from 1/6
// ≈ 0.167 up to 1.0 for "Done". Across polls, the step may stay the same or rise by one. The
// distinct texts seen must equal the stage list exactly.
TEST(JobRegistry, aPollerRacingTheJobSeesEveryStageInOrderWithProgressNeverFalling)
{
    JobRegistry registry;
    const std::vector<std::string> stages{"Uploading",          "Reading your audio", "Finding the beat",
                                          "Reading the chords", "Writing the chart",  "Done"};
    registry.begin("JOB-1");
    std::thread job([&] {
        for (std::size_t i = 1; i < stages.size(); ++i)
            for (int k = 0; k <= 100; ++k)
                registry.report("JOB-1", stages[i], (static_cast<double>(i) + k / 100.0) / stages.size());
    });
    std::vector<std::string> seen;
    double lastProgress = 0;
    int lastStep = 0;
    // Stops at "Done", or once more texts have been collected than there are stages, so a bad
    // registry cannot loop forever.
    while (seen.size() < stages.size() + 1 && (seen.empty() || seen.back() != "Done")) {
        const auto status = registry.poll("JOB-1");
        if (!status) {
            ADD_FAILURE() << "the job was forgotten";
            break;
        }
        EXPECT_GE(status->progress, lastProgress);
        EXPECT_TRUE(status->step == lastStep || status->step == lastStep + 1) << status->step;
        lastProgress = status->progress;
        lastStep = status->step;
        if (seen.empty() || seen.back() != status->text)
            seen.push_back(status->text);
    }
    job.join();
    EXPECT_EQ(seen, stages);
}

TEST(EngineServer, removesJobFoldersAfterTheRetentionPeriod)
{
    QTemporaryDir dir;
    ServerConfig config;
    config.root = dir.path().toStdString();
    config.token = "t";
    config.retention = std::chrono::hours(6);
    // The folder's time is set only after chart.pdf is written, because adding the file would
    // refresh it. With a 6 h retention, OLD at 7 h old goes and NEW stays.
    fs::create_directories(config.root / "jobs" / "OLD");
    fs::create_directories(config.root / "jobs" / "NEW");
    std::ofstream(config.root / "jobs" / "OLD" / "chart.pdf") << "%PDF-";
    fs::last_write_time(config.root / "jobs" / "OLD",
                        fs::file_time_type::clock::now() - std::chrono::hours(7));
    // A partial upload that stopped growing was left by a killed engine; a growing one is live.
    std::ofstream(config.root / "jobs" / ".upload-dead") << "RIFF";
    std::ofstream(config.root / "jobs" / ".upload-live") << "RIFF";
    // A partial upload untouched for five minutes is removed while a fresh one stays. The idle
    // limit for uploads is therefore well under the folder retention.
    fs::last_write_time(config.root / "jobs" / ".upload-dead",
                        fs::file_time_type::clock::now() - std::chrono::minutes(5));
    EngineServer server(config);
    // The sweep is called directly; the server never listens in this test.
    server.removeExpiredJobs();
    EXPECT_FALSE(fs::exists(config.root / "jobs" / "OLD"));
    EXPECT_TRUE(fs::exists(config.root / "jobs" / "NEW"));
    EXPECT_FALSE(fs::exists(config.root / "jobs" / ".upload-dead"));
    EXPECT_TRUE(fs::exists(config.root / "jobs" / ".upload-live"));
}

namespace {

// The server in this process over real HTTP, with a small upload limit so that "too large" is cheap.
class SmallLimitServer : public ::testing::Test {
protected:
    // 262,144 bytes.
    static constexpr std::size_t limit = 256 * 1024;

    void SetUp() override
    {
        // A refused body that was not read makes the test client's next write fail instead of killing it.
        std::signal(SIGPIPE, SIG_IGN);
        config.root = dir.path().toStdString();
        config.token = "secret";
        config.port = freeLoopbackPort();
        config.maxUploadBytes = limit;
        config.modelsProblem = "none";
        server = std::make_unique<EngineServer>(config);
        // listen() blocks on this thread until stop(). listenEnded lets a failed listen end the
        // wait at once rather than run out the time limit.
        thread = std::thread([this] {
            server->listen();
            listenEnded = true;
        });
        // Nothing bounds how long the listening thread takes to be scheduled on a busy machine.
        const bool answers = brisola::test::waitUntil([&] {
            auto r = client().Get("/", {{"X-BZ-Token", "secret"}});
            return (r && r->status == 200) || listenEnded;
        });
        // The server must both have answered and still be listening.
        ASSERT_TRUE(answers && !listenEnded) << "the server did not answer";
    }
    void TearDown() override
    {
        // stop() must come first, or join() would wait forever on the blocking listen().
        server->stop();
        thread.join();
    }
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", config.port);
        c.set_read_timeout(30, 0);
        return c;
    }
    // Nothing of a refused upload stays on disk.
    bool jobsHoldNoFiles() const
    {
        // With the error_code form, a missing jobs folder counts as holding no files. Empty
        // directories are allowed.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(config.root / "jobs", ec);
             it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file())
                return false;
        return true;
    }

    QTemporaryDir dir;
    ServerConfig config;
    std::unique_ptr<EngineServer> server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
};

} // namespace

TEST_F(SmallLimitServer, refusesOversizedUploadsWithoutHoldingThem)
{
    // 1 MiB, four times the limit.
    const std::string big(limit * 4, 'x');
    const httplib::Headers auth{{"X-BZ-Token", "secret"}};
    const std::string boundary = "brisola-B";
    const std::string chunkedBody =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"a.wav\"\r\n"
        "Content-Type: audio/mpeg\r\n\r\n" +
        big + "\r\n--" + boundary + "--\r\n";

    struct Case {
        const char *name;
        std::function<httplib::Result()> send;
        int status;
    };
    // "huge text field" sends a 128 KiB job_id. The whole body is still under the 256 KiB upload
    // limit, yet it must be refused with 413. The content-provider case has no length, so httplib
    // sends it chunked, at most 64 KiB per write, and expects 411.
    const std::vector<Case> cases = {
        {"audio over the limit",
         [&] {
             return client().Post("/api/sections", auth,
                                  httplib::MultipartFormDataItems{{"audio", big, "a.wav", "audio/mpeg"}});
         },
         413},
        {"huge text field",
         [&] {
             return client().Post(
                 "/api/sections", auth,
                 httplib::MultipartFormDataItems{{"job_id", std::string(limit / 2, 'A'), "", ""},
                                                 {"audio", "RIFF", "a.wav", "audio/mpeg"}});
         },
         413},
        {"body without a length",
         [&] {
             return client().Post(
                 "/api/sections", auth,
                 [&](std::size_t offset, httplib::DataSink &sink) {
                     if (offset < chunkedBody.size())
                         sink.write(chunkedBody.data() + offset,
                                    std::min<std::size_t>(65536, chunkedBody.size() - offset));
                     else
                         sink.done();
                     return true;
                 },
                 "multipart/form-data; boundary=" + boundary);
         },
         411},
        {"empty audio",
         [&] {
             return client().Post("/api/sections", auth,
                                  httplib::MultipartFormDataItems{{"audio", "", "a.wav", "audio/mpeg"}});
         },
         400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = c.send();
        // A body without a length is refused before it is read, so its sender may see the connection
        // close instead of the reply.
        if (!reply && c.status == 411) {
            EXPECT_TRUE(jobsHoldNoFiles());
            continue;
        }
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // The sections request's errors are JSON with a plain sentence.
        auto body = nlohmann::json::parse(reply->body, nullptr, false);
        // Every case that got a reply must answer with a JSON object whose "error" is a string.
        EXPECT_TRUE(body.is_object() && body.contains("error") && body["error"].is_string()) << reply->body;
        EXPECT_TRUE(jobsHoldNoFiles());
    }
    // After every refusal, the server must still answer health.
    auto health = client().Get("/", auth);
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

namespace {

// A raw connection to the engine, for requests no well-behaved client would send.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The 5 s receive timeout lets readToClose end even when the server keeps the connection open.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the engine sends until it closes the connection; `closed` is false when it kept it open.
std::string readToClose(int fd, bool &closed)
{
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            reply.append(buffer, std::size_t(n));
            continue;
        }
        // A clean close (recv returns 0) or a reset counts as closed. A receive timeout returns
        // with closed false. errno is checked only when recv failed.
        closed = n == 0 || errno == ECONNRESET;
        return reply;
    }
}

} // namespace

TEST_F(SmallLimitServer, closesTheConnectionOfARefusedRequestWithoutReadingItsBody)
{
    // The body of a refused request once became the next request on the kept connection.
    const int fd = connectTo(config.port);
    ASSERT_GE(fd, 0);
    const std::string smuggled = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string head =
        "POST /api/sections HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) +
        "\r\n\r\n";
    ASSERT_EQ(::send(fd, (head + smuggled).data(), head.size() + smuggled.size(), 0),
              ssize_t(head.size() + smuggled.size()));
    bool closed = false;
    const std::string reply = readToClose(fd, closed);
    ::close(fd);
    EXPECT_TRUE(closed);
    // rfind at position 0 tests that the reply starts with this status line.
    EXPECT_EQ(reply.rfind("HTTP/1.1 401", 0), 0u) << reply;
    EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
}

// Forty fields of 4000 bytes make 160,000 bytes of text, under the 256 KiB upload limit but still
// refused. The message must name the text fields, not the audio file.
TEST_F(SmallLimitServer, refusesTooManyTextFieldsSayingSo)
{
    const httplib::Headers auth{{"X-BZ-Token", "secret"}};
    httplib::MultipartFormDataItems items;
    for (int i = 0; i < 40; ++i)
        items.push_back({"note" + std::to_string(i), std::string(4000, 'n'), "", ""});
    items.push_back({"audio", "RIFF", "a.wav", "audio/mpeg"});
    auto reply = client().Post("/api/sections", auth, items);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_NE(reply->body.find("text fields are too large"), std::string::npos) << reply->body;
    EXPECT_EQ(reply->body.find("audio file"), std::string::npos) << reply->body;
}

namespace {

// The VmRSS value is in kB. stol skips the spaces after the label and stops at " kB". Returns 0
// when the line is missing.
long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

// After "GET /", 64 KiB blocks of 'A' are sent with no token and no line end. The server must cut
// the connection before 16 MiB have gone out. This process's resident memory, the server included,
// must grow by under 50 MiB (50 × 1024 kB). MSG_NOSIGNAL makes a closed socket return an error
// instead of raising SIGPIPE.
TEST_F(SmallLimitServer, anEndlessRequestLineWithoutTheTokenIsCutOffUnheld)
{
    const long before = residentKilobytes();
    const int fd = connectTo(config.port);
    ASSERT_GE(fd, 0);
    const std::string chunk(64 * 1024, 'A');
    ASSERT_GT(::send(fd, "GET /", 5, MSG_NOSIGNAL), 0);
    std::size_t sent = 0;
    while (sent < (std::size_t(256) << 20)) { // bounded: the engine must close long before this
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    ::close(fd);
    EXPECT_LT(sent, std::size_t(16) << 20);
    EXPECT_LT(residentKilobytes() - before, 50 * 1024);
}

// Thirty connections each send a request head with no closing blank line and are held open. A
// health request must still answer 200 within one second.
TEST_F(SmallLimitServer, slowHeadsDoNotStarveTheHealthProbeAndAnOversizedUploadIsRefusedUnread)
{
    std::vector<int> slow;
    for (int i = 0; i < 30; ++i) {
        const int fd = connectTo(config.port);
        ASSERT_GE(fd, 0);
        ::send(fd, "GET / HTTP/1.1\r\nHost: x\r\n", 25, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    const auto start = std::chrono::steady_clock::now();
    auto health = client().Get("/", {{"X-BZ-Token", "secret"}});
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_LT(waited, std::chrono::seconds(1));
    for (const int fd : slow)
        ::close(fd);

    // The declared length alone refuses it: the body is never read to its end.
    const int fd = connectTo(config.port);
    ASSERT_GE(fd, 0);
    // The token is valid, but the declared length of 2,147,483,648 (2^31) is far over the limit.
    // The server must answer 413 and close without waiting for a body that is never sent.
    const std::string head = "POST /api/sections HTTP/1.1\r\nHost: x\r\nX-BZ-Token: secret\r\n"
                             "Content-Type: multipart/form-data; boundary=b\r\n"
                             "Content-Length: 2147483648\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
    bool closed = false;
    const std::string reply = readToClose(fd, closed);
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
}
