#include "EngineServer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

using namespace brisola::engine;
namespace fs = std::filesystem;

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
    EXPECT_FALSE(EngineServer::tokenMatches("", ""));
}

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
    EXPECT_FALSE(EngineServer::validJobId(std::string(65, 'A')));
}

TEST(EngineServer, removesJobFoldersAfterTheRetentionPeriod)
{
    QTemporaryDir dir;
    ServerConfig config;
    config.root = dir.path().toStdString();
    config.token = "t";
    config.retention = std::chrono::hours(6);
    fs::create_directories(config.root / "jobs" / "OLD");
    fs::create_directories(config.root / "jobs" / "NEW");
    std::ofstream(config.root / "jobs" / "OLD" / "chart.pdf") << "%PDF-";
    fs::last_write_time(config.root / "jobs" / "OLD",
                        fs::file_time_type::clock::now() - std::chrono::hours(7));
    EngineServer server(config);
    server.removeExpiredJobs();
    EXPECT_FALSE(fs::exists(config.root / "jobs" / "OLD"));
    EXPECT_TRUE(fs::exists(config.root / "jobs" / "NEW"));
}
