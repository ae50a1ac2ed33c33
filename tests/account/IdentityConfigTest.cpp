/*
 * Tests reading of the sign-in configuration file: which endpoints are accepted, which keys are
 * required or optional, which files are refused before parsing, where the file is looked for, and
 * what reason is given when a file that exists cannot be read. Each test works inside a TestHome.
 * writeFile overwrites identity.json between rows, and configuration builds a complete file around
 * a chosen authorization endpoint.
 */
#include "account/IdentityConfig.h"
#include "core/ResourceLocator.h"

#include "TestFifo.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace brisola;

namespace {

// Always writes the same file name in the folder and truncates it, so each call replaces the file
// the previous row used.
QString writeFile(const QString &folder, const QByteArray &bytes)
{
    const QString path = folder + QStringLiteral("/identity.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// extra is spliced in after the API key and before the authorization endpoint, so it must be whole
// members ending in a comma. With extra empty, the result is a complete valid configuration.
QByteArray configuration(const QByteArray &authorization, const QByteArray &extra = {})
{
    return R"({"CLIENT_ID":"c","API_KEY":"k",)" + extra + R"("AUTHORIZATION_ENDPOINT":")" + authorization +
           R"(","TOKEN_ENDPOINT":"https://oauth2.googleapis.com/token",)"
           R"("SIGN_IN_ENDPOINT":"https://identitytoolkit.googleapis.com/v1/accounts:signInWithIdp",)"
           R"("TOKEN_REFRESH_ENDPOINT":"https://securetoken.googleapis.com/v1/token"})";
}

} // namespace

// https is accepted for any host, but plain http only for a loopback name or address. These are
// refused: a host that merely starts with a loopback address, a private network address, another
// scheme, embedded credentials and an empty host. problemWithFile is empty exactly when
// optionsFromFile succeeds.
TEST(IdentityConfig, acceptsHttpsAndPlainHttpOnlyToThisComputer)
{
    struct Row {
        QByteArray authorization;
        bool accepted;
    };
    const Row rows[] = {{"https://accounts.google.com/o/oauth2/v2/auth", true},
                        {"http://127.0.0.1:8080/o/oauth2/v2/auth", true},
                        {"http://[::1]:8080/o/oauth2/v2/auth", true},
                        {"http://localhost:8080/o/oauth2/v2/auth", true},
                        {"http://accounts.google.com/o/oauth2/v2/auth", false},
                        {"http://127.0.0.1.example.com/auth", false},
                        {"http://192.168.1.2/auth", false},
                        {"ftp://127.0.0.1/auth", false},
                        {"https://user:pw@accounts.google.com/auth", false},
                        {"https:///auth", false}};
    test::TestHome home;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.authorization.toStdString());
        const QString path = writeFile(home.path(), configuration(row.authorization));
        EXPECT_EQ(IdentityConfig::optionsFromFile(path).has_value(), row.accepted);
        EXPECT_EQ(IdentityConfig::problemWithFile(path).isEmpty(), row.accepted);
    }
}

// The client secret is optional, and the refresh endpoint is parsed into a QUrl.
TEST(IdentityConfig, readsTheKeysAndTheOptionalSecret)
{
    test::TestHome home;
    auto options = IdentityConfig::optionsFromFile(
        writeFile(home.path(),
                  configuration("https://accounts.google.com/o/oauth2/v2/auth", R"("CLIENT_SECRET":"s",)")));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->clientId, QStringLiteral("c"));
    EXPECT_EQ(options->apiKey, QStringLiteral("k"));
    EXPECT_EQ(options->clientSecret, QStringLiteral("s"));
    EXPECT_EQ(options->refreshEndpoint, QUrl(QStringLiteral("https://securetoken.googleapis.com/v1/token")));

    // A missing client id is kept as empty, so sign-in can name it.
    options = IdentityConfig::optionsFromFile(
        writeFile(home.path(), configuration("https://a.example/auth").replace(R"("CLIENT_ID":"c",)", "")));
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->clientId.isEmpty());
}

TEST(IdentityConfig, refusesBrokenFiles)
{
    test::TestHome home;
    // Refused: truncated JSON, an array at the top level, a file with only the client id, and an
    // API key given as a number.
    for (const QByteArray &bytes :
         {QByteArray("{"), QByteArray("[]"), QByteArray(R"({"CLIENT_ID":"c"})"),
          configuration("https://a.example/auth").replace(R"("API_KEY":"k")", R"("API_KEY":5)")}) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_FALSE(IdentityConfig::optionsFromFile(writeFile(home.path(), bytes)));
    }
    EXPECT_FALSE(IdentityConfig::optionsFromFile(home.path() + QStringLiteral("/absent.json")));

    // Neither a FIFO (which would block the reader) nor an outsized file is read.
    const QString fifo = home.path() + QStringLiteral("/fifo.json");
    ASSERT_TRUE(test::makeFifo(fifo));
    EXPECT_FALSE(IdentityConfig::optionsFromFile(fifo));
    EXPECT_TRUE(IdentityConfig::problemWithFile(fifo).contains(QStringLiteral("not a regular file")));
    // The padding adds 70000 bytes. Only the refusal is checked, so any size limit lies below that
    // without being pinned down.
    const QByteArray padded =
        configuration("https://a.example/auth").replace("{", "{\"PAD\":\"" + QByteArray(70000, 'x') + "\",");
    EXPECT_FALSE(IdentityConfig::optionsFromFile(writeFile(home.path(), padded)));
}

TEST(IdentityConfig, theEnvironmentNamesTheFileAndTheExampleIsNoConfiguration)
{
    test::TestHome home;
    qputenv("BRISOLA_IDENTITY_CONFIG", "/somewhere/identity.json");
    // A path named by the environment is returned as given, without checking that the file exists.
    EXPECT_EQ(IdentityConfig::locateFile(), QStringLiteral("/somewhere/identity.json"));
    qunsetenv("BRISOLA_IDENTITY_CONFIG");
    // The example ships the published endpoints without keys: sign-in reports the missing client id.
    const QString examplePath =
        ResourceLocator::standard().path(QStringLiteral("identity.example.json")).value_or(QString());
    const auto example = IdentityConfig::optionsFromFile(examplePath);
    ASSERT_TRUE(example) << IdentityConfig::problemWithFile(examplePath).toStdString()
                         << examplePath.toStdString();
    EXPECT_TRUE(example->clientId.isEmpty());
    EXPECT_EQ(example->authorizationEndpoint,
              QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")));
}

// The configuration keeps the path, not the parsed values. options() and isConfigured read the
// file again, so a rewritten client id shows at once and a broken rewrite makes the configuration
// unusable.
TEST(IdentityConfig, aConfigurationFileIsReadAgainAtEachUse)
{
    test::TestHome home;
    const QString path = writeFile(home.path(), configuration("https://a.example/auth"));
    IdentityConfig config;
    EXPECT_TRUE(config.configureFromFile(path));
    EXPECT_EQ(config.options()->clientId, QStringLiteral("c"));
    writeFile(home.path(),
              configuration("https://a.example/auth").replace(R"("CLIENT_ID":"c")", R"("CLIENT_ID":"d")"));
    EXPECT_EQ(config.options()->clientId, QStringLiteral("d"));
    writeFile(home.path(), "{");
    EXPECT_FALSE(config.isConfigured());
}

// The environment names the file; else the user's own configuration folder; else the installation.
TEST(IdentityConfig, theUserFolderComesBeforeTheInstallationAndTheEnvironmentBeforeBoth)
{
    test::TestHome home;
    const QString installation = home.path() + QStringLiteral("/installation");
    const QString user = home.configHome() + QStringLiteral("/Brisola");
    ASSERT_TRUE(QDir().mkpath(installation));
    ASSERT_TRUE(QDir().mkpath(user));
    // The test points the installation folder at its own directory through this variable, so the
    // old value is saved and put back at the end.
    const QByteArray savedResources = qgetenv("BRISOLA_RESOURCES");
    qputenv("BRISOLA_RESOURCES", QFile::encodeName(installation));
    qunsetenv("BRISOLA_IDENTITY_CONFIG");

    EXPECT_EQ(IdentityConfig::userFile(), user + QStringLiteral("/identity.json"));
    // With neither file present, the lookup gives an empty path.
    EXPECT_EQ(IdentityConfig::locateFile(), QString());
    const QString installed = writeFile(installation, configuration("https://a.example/auth"));
    EXPECT_EQ(IdentityConfig::locateFile(), installed);
    const QString own = writeFile(user, configuration("https://a.example/auth"));
    EXPECT_EQ(IdentityConfig::locateFile(), own);
    qputenv("BRISOLA_IDENTITY_CONFIG", "/somewhere/identity.json");
    EXPECT_EQ(IdentityConfig::locateFile(), QStringLiteral("/somewhere/identity.json"));
    qunsetenv("BRISOLA_IDENTITY_CONFIG");

    // The user's file is the one meant even when it cannot be read: it is not passed over.
    ASSERT_TRUE(QFile::remove(own));
    // A directory stands in place of the user's file. locateFile still returns it, and reading it
    // fails with a stated reason.
    ASSERT_TRUE(QDir().mkpath(own));
    EXPECT_EQ(IdentityConfig::locateFile(), own);
    qputenv("BRISOLA_RESOURCES", savedResources);
}

// A file that is there but cannot be read says why; a missing or malformed one says nothing here.
TEST(IdentityConfig, aFileThatIsThereButCannotBeReadSaysWhy)
{
    test::TestHome home;
    const QString folder = home.path() + QStringLiteral("/folder.json");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = home.path() + QStringLiteral("/fifo.json");
    ASSERT_TRUE(test::makeFifo(fifo));
    const QString closed = home.path() + QStringLiteral("/closed.json");
    {
        QFile file(closed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(configuration("https://a.example/auth"));
    }
    // Clearing every permission bit makes the file unreadable, except to root.
    ASSERT_TRUE(QFile::setPermissions(closed, {}));
    const QString malformed = writeFile(home.path(), "{");

    struct Row {
        QString path;
        QString failure;
    };
    // An absent path and a malformed file give an empty reason. A folder and a FIFO fail the
    // regular-file check, and every row is refused by optionsFromFile.
    std::vector<Row> rows = {{home.path() + QStringLiteral("/absent.json"), {}},
                             {malformed, {}},
                             {folder, QStringLiteral("it is not a regular file")},
                             {fifo, QStringLiteral("it is not a regular file")}};
    // Root reads any file whatever its mode.
    if (::geteuid() != 0)
        rows.push_back({closed, QStringLiteral("Permission denied")});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(IdentityConfig::readFailure(row.path), row.failure);
        EXPECT_FALSE(IdentityConfig::optionsFromFile(row.path));
    }
}
