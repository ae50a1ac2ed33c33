// The engine as the application meets it: installed into an engine root, started through its script,
// spoken to over HTTP on 127.0.0.1 with the session token.
#include "SongSynth.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LoopbackPort.h"
#include "TestLoop.h"

namespace fs = std::filesystem;
using namespace brisola::engine;

namespace {

// Gives the loopback port that start() hands to the engine through BRISOLA_ENGINE_PORT, and that
// the start-refusal test also reuses.
int freePort()
{
    return test::freeLoopbackPort();
}

// Reads only the canonical 44-byte WAV header: the channel count at byte 22, the sample rate at
// byte 24, then 16-bit samples from byte 44 on. Each sample is scaled by 1/32767, so 16384 becomes
// about 0.50002. The samples stay interleaved. A file shorter than the header gives an empty
// vector and leaves channels and rate as they were.
std::vector<float> readWav16(const fs::path &path, int &channels, int &rate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 44)
        return {};
    channels = *reinterpret_cast<const int16_t *>(&bytes[22]);
    rate = *reinterpret_cast<const int32_t *>(&bytes[24]);
    std::vector<float> out((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = *reinterpret_cast<const int16_t *>(&bytes[44 + 2 * i]) / 32767.0f;
    return out;
}

// The same value goes into the engine's BZ_AUTH_TOKEN and every request's X-BZ-Token header. The
// refusal test derives its wrong tokens from it.
const std::string token = "5f0c3a7e9b2d4f6a8c1e3b5d7f9a2c4e6b8d0f1a3c5e7b9d2f4a6c8e0b1d3f5a";

// Each test gets a fresh temporary directory with the engine installed into it. SetUp installs,
// start() launches and waits for the engine to answer, and TearDown stops it. Tests that never
// call start() leave the process NotRunning.
class InstalledEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The engine root sits at <temp>/Engine/Resources. The install script is given that root
        // and the server binary path.
        root = fs::path(dir.path().toStdString()) / "Engine" / "Resources";
        QProcess install;
        install.start("/bin/sh",
                      {BZ_INSTALL_SCRIPT, QString::fromStdString(root.string()), BZ_SERVER_BINARY});
        ASSERT_TRUE(install.waitForFinished(brisola::test::testTimeLimitMs()));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
        // The port is picked once the install has succeeded and stays the same for the whole test.
        port = freePort();
    }

    void TearDown() override
    {
        // Gives the engine up to five seconds to exit after terminate(), so one test's server does
        // not outlive it.
        if (engine.state() != QProcess::NotRunning) {
            engine.terminate();
            engine.waitForFinished(5000);
        }
    }

    // With withModels false, the engine gets BRISOLA_ALLOW_NO_MODELS instead of a models
    // directory. Readiness is up to 60 GETs of "/" with the token, 200 ms apart, so about 12 s
    // plus request time. After that the test fails and prints the log.
    void start(bool withModels = true)
    {
        log = fs::path(dir.path().toStdString()) / "brisola-engine.log";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BZ_AUTH_TOKEN", QString::fromStdString(token));
        env.insert("BRISOLA_ENGINE_PORT", QString::number(port));
        env.insert("BRISOLA_ENGINE_LOG", QString::fromStdString(log.string()));
        if (withModels)
            env.insert("BRISOLA_MODELS_DIR", QString::fromStdString((root / "models").string()));
        else
            env.insert("BRISOLA_ALLOW_NO_MODELS", "1");
        engine.setProcessEnvironment(env);
        engine.setWorkingDirectory(QString::fromStdString(root.string()));
        // stdout and stderr are appended to the same log file, so the failure message in start()
        // shows both.
        engine.setStandardOutputFile(QString::fromStdString(log.string()), QIODevice::Append);
        engine.setStandardErrorFile(QString::fromStdString(log.string()), QIODevice::Append);
        engine.setStandardInputFile(QProcess::nullDevice());
        engine.start(QString::fromStdString((root / "scripts" / "BZRunServer.sh").string()), {});
        ASSERT_TRUE(engine.waitForStarted(5000));
        for (int i = 0; i < 60; ++i) {
            auto res = client().Get("/", {{"X-BZ-Token", token}});
            if (res && res->status == 200)
                return;
            QThread::msleep(200);
        }
        FAIL() << "the engine did not answer; log: " << std::ifstream(log).rdbuf();
    }

    // The 120 s read timeout covers render and stems requests, which answer only when the whole
    // job has finished.
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(120, 0);
        return c;
    }

    // Always writes stereo audio to the same upload.wav, so a second call replaces the first. The
    // synthesised song is copied out only when a pointer is given.
    fs::path writeSong(const synth::SongSpec &spec, synth::Song *song = nullptr)
    {
        auto s = synth::synthesise(spec);
        fs::path path = fs::path(dir.path().toStdString()) / "upload.wav";
        synth::writeWavFile(path.string(), s.interleaved(), s.sampleRate, 2);
        if (song)
            *song = s;
        return path;
    }

    static std::string fileContent(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Output paths are relative to the engine root and never climb out of it.
    fs::path resolved(const std::string &path) const
    {
        EXPECT_FALSE(path.empty());
        // Rejects any ".." substring, even one inside an ordinary name. The three checks are
        // EXPECTs, so the joined path is still returned after a failure.
        EXPECT_EQ(path.find(".."), std::string::npos) << path;
        EXPECT_NE(path.front(), '/');
        return root / path;
    }

    QTemporaryDir dir;
    fs::path root, log;
    int port = 0;
    QProcess engine;
};

// Tests take this spec and change bars or lead as needed.
synth::SongSpec shortSong()
{
    synth::SongSpec spec;
    spec.bpm = 120;
    spec.bars = 8;
    spec.progression = {{0, "maj"}, {9, "min"}, {5, "maj"}, {7, "7"}};
    return spec;
}

} // namespace

// The process's /proc cmdline must name BZServer. Then three wrong-token variants must each get
// 401 on health, status and render, and must leave no job files behind.
TEST_F(InstalledEngine, runsUnderItsOwnNameAndRefusesRequestsWithoutTheToken)
{
    start();
    QFile cmdline(QString("/proc/%1/cmdline").arg(engine.processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cmdline.readAll().contains("BZServer"));

    auto ok = client().Get("/", {{"X-BZ-Token", token}, {"Cache-Control", "no-cache"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(nlohmann::json::parse(ok->body)["status"], "ok");

    struct Case {
        const char *name;
        httplib::Headers headers;
    };
    // Dropping the first character and appending "0" keeps the wrong token the same length as the
    // real one. The ten-character prefix checks that a partial match is not accepted.
    for (const Case &c : {Case{"no token", {}}, Case{"wrong token", {{"X-BZ-Token", token.substr(1) + "0"}}},
                          Case{"prefix of the token", {{"X-BZ-Token", token.substr(0, 10)}}}}) {
        SCOPED_TRACE(c.name);
        auto health = client().Get("/", c.headers);
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 401);
        EXPECT_FALSE(health->body.empty());
        auto status = client().Get("/api/status?job_id=X", c.headers);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 401);
        // The audio part is never valid; the request must be refused before its content matters.
        httplib::MultipartFormDataItems items = {{"audio", "RIFF", "a.wav", "audio/mpeg"}};
        auto render = client().Post("/api/render", c.headers, items);
        ASSERT_TRUE(render);
        EXPECT_EQ(render->status, 401);
    }
    // Passes when the jobs folder is missing or empty.
    EXPECT_FALSE(fs::exists(root / "jobs") && !fs::is_empty(root / "jobs"));
}

// The upload runs on its own thread while this thread polls health and status about every 50 ms.
// Each health answer must take under 2 s while the render runs.
TEST_F(InstalledEngine, rendersAChartWhileAnsweringHealthAndStatus)
{
    start();
    auto audio = writeSong(shortSong());
    const std::string jobId = "0F8B2C1D-3E4A-4B5C-8D9E-0A1B2C3D4E5F";
    // The file name tries to climb out of the folder and carries quotes, so the later walk can
    // check where the upload was stored.
    httplib::MultipartFormDataItems items = {
        {"title", "Sunday Song", "", ""},
        {"job_id", jobId, "", ""},
        {"sheet_type", "lead", "", ""},
        {"bass_chords", "0", "", ""},
        {"audio", fileContent(audio), "../../../Sunday \"Song\".wav", "audio/mpeg"}};

    // replyStatus and replyBody are written by the upload thread and read only after join(). done
    // is the one value shared while both threads run.
    std::atomic<bool> done{false};
    int replyStatus = 0;
    std::string replyBody;
    std::thread upload([&] {
        auto reply = client().Post("/api/render", {{"X-BZ-Token", token}}, items);
        if (reply) {
            replyStatus = reply->status;
            replyBody = reply->body;
        }
        done = true;
    });
    double lastProgress = 0;
    int lastStep = 0;
    bool known = false;
    std::vector<std::string> texts;
    // A 404 is accepted only until the first 200; after that, a 404 fails the ASSERT_EQ. Progress
    // must never fall or pass 1.0, and step must never fall. texts keeps each status text once per
    // consecutive run. A failed ASSERT returns only from the lambda.
    const auto poll = [&] {
        auto status = client().Get(("/api/status?job_id=" + jobId).c_str(), {{"X-BZ-Token", token}});
        ASSERT_TRUE(status);
        // The engine knows the job once its audio begins to arrive, and from then on.
        if (!known && status->status == 404)
            return;
        ASSERT_EQ(status->status, 200);
        known = true;
        auto s = nlohmann::json::parse(status->body);
        ASSERT_TRUE(s["status"].is_string() && s["progress"].is_number() && s["step"].is_number_integer());
        EXPECT_GE(s["progress"].get<double>(), lastProgress);
        EXPECT_LE(s["progress"].get<double>(), 1.0);
        EXPECT_GE(s["step"].get<int>(), lastStep);
        lastProgress = s["progress"];
        lastStep = s["step"];
        if (texts.empty() || texts.back() != s["status"])
            texts.push_back(s["status"]);
    };
    while (!done) {
        auto t0 = std::chrono::steady_clock::now();
        auto health = client().Get("/", {{"X-BZ-Token", token}});
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        poll();
        QThread::msleep(50);
    }
    upload.join();
    // A reply that never arrived leaves replyStatus at 0, so this also catches a dropped
    // connection.
    ASSERT_EQ(replyStatus, 200) << replyBody;
    // Stages that passed between two polls are still answered, one per poll, in order.
    for (int i = 0; i < 10 && (texts.empty() || texts.back() != "Done"); ++i)
        poll();
    // The full stage sequence must appear even though a short song may pass several stages between
    // two polls.
    EXPECT_EQ(texts, (std::vector<std::string>{"Uploading", "Reading your audio", "Finding the beat",
                                               "Reading the chords", "Writing the chart", "Done"}));

    auto body = nlohmann::json::parse(replyBody);
    // The reply's pdf and mscx paths are relative to the engine root; resolved() checks them and
    // joins them to it.
    fs::path pdf = resolved(body["pdf"]);
    fs::path mscx = resolved(body["mscx"]);
    EXPECT_TRUE(fs::is_regular_file(pdf));
    EXPECT_TRUE(fs::is_regular_file(mscx));
    EXPECT_EQ(fileContent(pdf).substr(0, 5), "%PDF-");
    // These files must sit in the same job folder as the chart.
    for (const char *beside : {"quality.json", "chords.txt", "metro.json"})
        EXPECT_TRUE(fs::is_regular_file(pdf.parent_path() / beside)) << beside;
    EXPECT_EQ(nlohmann::json::parse(fileContent(pdf.parent_path() / "quality.json"))["passed"], true);
    // The title form field must reach the MuseScore file.
    EXPECT_NE(fileContent(mscx).find("Sunday Song"), std::string::npos);

    // The upload stayed inside the job's folder under a plain name.
    for (const auto &entry : fs::recursive_directory_iterator(fs::path(dir.path().toStdString()))) {
        // Any file whose name still contains "Sunday", anywhere under the temporary directory,
        // must be in the chart's folder.
        if (entry.path().filename().string().find("Sunday") != std::string::npos) {
            EXPECT_EQ(entry.path().parent_path(), pdf.parent_path()) << entry.path();
        }
    }
}

TEST_F(InstalledEngine, answersAJobItNeverSawAsUnknown)
{
    // A job of an engine that was killed, or an id that can name no job, is not "Uploading" forever.
    start();
    // The four queries are a well-formed id never submitted, an encoded climb, an empty value and
    // no parameter at all. Each must give the same 404 JSON. Parsing without exceptions turns a
    // non-JSON body into a failed comparison rather than a thrown error.
    for (const char *query :
         {"job_id=0F8B2C1D-3E4A-4B5C-8D9E-0A1B2C3D4E5F", "job_id=..%2Fjobs", "job_id=", ""}) {
        SCOPED_TRACE(query);
        auto status = client().Get(("/api/status?" + std::string(query)).c_str(), {{"X-BZ-Token", token}});
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 404);
        EXPECT_EQ(nlohmann::json::parse(status->body, nullptr, false),
                  (nlohmann::json{{"error", "The engine does not know this job."}}));
    }
}

// The stems request must return exactly four stems. Each must be stereo, at the song's rate, the
// same length as the mixture and not silent. Summed sample by sample, they must match the mixture
// within 5e-4, about 16 steps of a 16-bit sample (5e-4 × 32767 ≈ 16.4).
TEST_F(InstalledEngine, separatesStemsThatAddUpToTheMixture)
{
    start();
    synth::SongSpec spec = shortSong();
    spec.bars = 4;
    spec.lead = true;
    synth::Song song;
    auto audio = writeSong(spec, &song);
    httplib::MultipartFormDataItems items = {{"job_id", "STEMS-1", "", ""},
                                             {"audio", fileContent(audio), "mix.wav", "audio/mpeg"}};
    auto reply = client().Post("/api/stems", {{"X-BZ-Token", token}}, items);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    auto stems = nlohmann::json::parse(reply->body)["stems"];
    ASSERT_EQ(stems.size(), 4u);
    int channels = 0, rate = 0;
    std::vector<float> mixture = readWav16(audio, channels, rate);
    // Sums are kept in double so adding four float stems adds no rounding of its own.
    std::vector<double> sum(mixture.size(), 0.0);
    double stemEnergy = 0;
    for (const char *name : {"vocals", "drums", "bass", "other"}) {
        ASSERT_TRUE(stems.contains(name)) << name;
        int c = 0, r = 0;
        auto samples = readWav16(resolved(stems[name]), c, r);
        EXPECT_EQ(c, 2);
        EXPECT_EQ(r, song.sampleRate);
        ASSERT_EQ(samples.size(), mixture.size());
        double energy = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            sum[i] += samples[i];
            energy += static_cast<double>(samples[i]) * samples[i];
        }
        EXPECT_GT(energy, 0.0) << name;
        stemEnergy += energy;
    }
    double worst = 0;
    for (std::size_t i = 0; i < sum.size(); ++i)
        worst = std::max(worst, std::abs(sum[i] - mixture[i]));
    EXPECT_LT(worst, 5e-4);
}

TEST_F(InstalledEngine, analysesSectionsEvenWithoutModels)
{
    // Started without models: section analysis must still work, and a render must fail.
    start(false);
    synth::SongSpec spec = shortSong();
    spec.bars = 16;
    auto audio = writeSong(spec);
    httplib::MultipartFormDataItems items = {{"job_id", "SECTIONS-1", "", ""},
                                             {"audio", fileContent(audio), "song.wav", "audio/mpeg"}};
    auto reply = client().Post("/api/sections", {{"X-BZ-Token", token}}, items);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    auto sections = nlohmann::json::parse(reply->body)["sections"];
    ASSERT_FALSE(sections.empty());
    // The first section must begin at exactly 0.0.
    EXPECT_EQ(sections[0]["start"].get<double>(), 0.0);
    for (const auto &s : sections) {
        EXPECT_TRUE(s["start"].is_number());
        EXPECT_FALSE(s["title"].get<std::string>().empty());
    }

    // A render needs the models: a plain sentence, not a crash.
    items[0] = {"job_id", "RENDER-1", "", ""};
    // items[0] is swapped so the same audio goes to the render under a new job id.
    auto render = client().Post("/api/render", {{"X-BZ-Token", token}}, items);
    ASSERT_TRUE(render);
    EXPECT_NE(render->status, 200);
    EXPECT_NE(render->body.find("models"), std::string::npos);
}

// Text that is not audio must be refused by both render and sections. The render reply must carry
// the "could not be read" sentence, and the sections reply a JSON error string.
TEST_F(InstalledEngine, answersBadAudioWithAPlainSentence)
{
    start();
    httplib::MultipartFormDataItems items = {{"job_id", "BAD-1", "", ""},
                                             {"audio", "not audio at all", "song.mp3", "audio/mpeg"}};
    auto render = client().Post("/api/render", {{"X-BZ-Token", token}}, items);
    ASSERT_TRUE(render);
    EXPECT_NE(render->status, 200);
    EXPECT_NE(render->body.find("could not be read"), std::string::npos);
    auto sections = client().Post("/api/sections", {{"X-BZ-Token", token}}, items);
    ASSERT_TRUE(sections);
    EXPECT_NE(sections->status, 200);
    EXPECT_TRUE(nlohmann::json::parse(sections->body)["error"].is_string());
}

TEST_F(InstalledEngine, refusesToStartWithoutTokenOrModels)
{
    // Each case starts its own process p rather than the fixture's engine. The script must exit
    // non-zero and write to stderr.
    struct Case {
        const char *name;
        bool token;
        const char *models;
    };
    for (const Case &c :
         {Case{"no token", false, nullptr}, Case{"missing models", true, "/nonexistent/models"}}) {
        SCOPED_TRACE(c.name);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are removed from the inherited environment so the outer shell cannot hide
        // a missing token or let missing models pass.
        env.remove("BZ_AUTH_TOKEN");
        env.remove("BRISOLA_ALLOW_NO_MODELS");
        if (c.token)
            env.insert("BZ_AUTH_TOKEN", "abc");
        if (c.models)
            env.insert("BRISOLA_MODELS_DIR", c.models);
        env.insert("BRISOLA_ENGINE_PORT", QString::number(port));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(root.string()));
        p.start(QString::fromStdString((root / "scripts" / "BZRunServer.sh").string()), {});
        // A script that never exits fails here instead of hanging the run.
        ASSERT_TRUE(p.waitForFinished(brisola::test::testTimeLimitMs()));
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_FALSE(p.readAllStandardError().isEmpty());
    }
}
