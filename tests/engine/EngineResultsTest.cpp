/*
 * Checks how EngineResults turns a job reply, a status and a body, into result paths or an
 * EngineError with the text a user sees. Paths are resolved under the engine root. Links,
 * directories and named pipes are refused. Files beside the PDF are optional extras, and a quality
 * report there can fail the render. Failed replies show their body, masked and shortened, or a
 * fixed fallback. Malformed success bodies throw EngineDecodingError instead, which errorText lets
 * through.
 */
#include "engine/EngineResults.h"
#include "engine/EngineClient.h"
#include "engine/EngineError.h"

#include "TestFifo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace brisola;
using EngineResults::JobReply;

namespace {

// An engine root with files given relative to it.
class EngineRoot {
public:
    // Each EngineRoot owns a temporary directory holding the engine root and a sibling "outside"
    // directory that links can point into.
    EngineRoot() { QDir().mkpath(root()); }
    QString root() const { return m_dir.filePath(QStringLiteral("engine")); }
    QString outside() const { return m_dir.filePath(QStringLiteral("outside")); }
    // Creates any missing parent directories and writes the content, returning the path for
    // comparison with resolved results.
    QString file(const QString &relative, const QByteArray &content = "x") const
    {
        const QString path = root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

private:
    QTemporaryDir m_dir;
};

// Only EngineError is caught; EngineDecodingError and anything else reach the caller.
QString errorText(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const EngineError &error) {
        return error.text();
    }
    // A fixed marker turns a missing error into a visible text mismatch.
    return QStringLiteral("<no engine error>");
}

} // namespace

// A leading slash still counts from the root, surrounding whitespace is trimmed, and "." segments
// and doubled slashes collapse. A path that leaves the root or resolves to the root itself, such
// as "out/.." or "///", yields nothing, as does an empty or blank one.
TEST(EngineResults, resolveOutputPathKeepsEveryPathUnderTheRoot)
{
    const QString root = QStringLiteral("/data/engine");
    struct Case {
        const char *path;
        std::optional<QString> resolved;
    };
    const Case cases[] = {
        {"out/a.pdf", QStringLiteral("/data/engine/out/a.pdf")},
        {"/out/a.pdf", QStringLiteral("/data/engine/out/a.pdf")},
        {"  out/a.pdf\n", QStringLiteral("/data/engine/out/a.pdf")},
        {"a/./b//c", QStringLiteral("/data/engine/a/b/c")},
        {"./a.pdf", QStringLiteral("/data/engine/a.pdf")},
        {"../a.pdf", std::nullopt},
        {"out/../../etc/passwd", std::nullopt},
        {"out/..", std::nullopt},
        {"", std::nullopt},
        {"///", std::nullopt},
        {" \n", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EngineClient::resolveOutputPath(QString::fromUtf8(c.path), root), c.resolved) << c.path;
    // Dots matter only as whole segments, so "..a" and "b.." are ordinary names.
    EXPECT_EQ(EngineClient::resolveOutputPath(QStringLiteral("..a/b.."), root),
              QStringLiteral("/data/engine/..a/b.."));
}

TEST(EngineResults, renderTakesTheFilesBesideThePdfWhenPresent)
{
    EngineRoot engine;
    const QString pdf = engine.file(QStringLiteral("out/j/chart.pdf"));
    const QString mscx = engine.file(QStringLiteral("out/j/score.mscx"));
    const JobReply reply{200, R"({"pdf":"/out/j/chart.pdf","mscx":"out/j/score.mscx"})"};

    // With only the PDF and MSCX present, the chords and metro entries are empty.
    const auto bare = EngineResults::renderResult(reply, engine.root(), {});
    EXPECT_EQ(bare, (RenderedSheet{pdf, mscx, std::nullopt, std::nullopt}));

    // Once chords.txt and metro.json exist beside the PDF they are filled in, and a passing
    // quality.json changes nothing else.
    const QString chords = engine.file(QStringLiteral("out/j/chords.txt"));
    const QString metro = engine.file(QStringLiteral("out/j/metro.json"));
    engine.file(QStringLiteral("out/j/quality.json"), R"({"passed":true,"errors":["minor"]})");
    EXPECT_EQ(EngineResults::renderResult(reply, engine.root(), {}),
              (RenderedSheet{pdf, mscx, chords, metro}));
}

// Each case stops at its own check. A non-200 reply, 201 included, shows its body raw. An empty
// body gives an empty text, a body that is not UTF-8 gives the fallback, and the token is masked
// as "***". A path outside the root or of slashes only is invalid, and a missing file gets the
// "without creating" text.
TEST(EngineResults, renderChecksComeInTheirOrderWithTheirTexts)
{
    EngineRoot engine;
    engine.file(QStringLiteral("out/chart.pdf"));
    const QString token = QStringLiteral("secret-token");
    struct Case {
        const char *what;
        JobReply reply;
        QString text;
    };
    const Case cases[] = {
        {"error body shown raw", {500, R"({"error":"no beats"})"}, QStringLiteral(R"({"error":"no beats"})")},
        {"empty error body", {201, ""}, QString()},
        {"invalid UTF-8", {500, "\xff\xfe bad"}, QStringLiteral("Render failed")},
        {"token masked", {500, "bad token secret-token"}, QStringLiteral("bad token ***")},
        {"escaping path",
         {200, R"({"pdf":"../chart.pdf","mscx":"out/chart.pdf"})"},
         QStringLiteral("The engine returned an invalid output path")},
        {"slashes only",
         {200, R"({"pdf":"out/chart.pdf","mscx":"//"})"},
         QStringLiteral("The engine returned an invalid output path")},
        {"missing mscx",
         {200, R"({"pdf":"out/chart.pdf","mscx":"out/none.mscx"})"},
         QStringLiteral("The engine finished without creating the PDF or the MSCX file")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorText([&] { EngineResults::renderResult(c.reply, engine.root(), token); }), c.text)
            << c.what;

    // A 5,000-byte body is cut to its first 2,048 characters plus an ellipsis.
    const QByteArray longBody(5000, 'e');
    const QString shown = errorText([&] {
        EngineResults::renderResult({500, longBody}, engine.root(), token);
    });
    EXPECT_EQ(shown, QString(2048, QLatin1Char('e')) + QStringLiteral("…"));

    // A reply with no "mscx" key is a decoding error, not an EngineError, so errorText would not
    // catch it.
    EXPECT_THROW(EngineResults::renderResult({200, R"({"pdf":"out/chart.pdf"})"}, engine.root(), token),
                 EngineDecodingError);
}

TEST(EngineResults, qualityReportDecidesTheRender)
{
    EngineRoot engine;
    engine.file(QStringLiteral("out/chart.pdf"));
    engine.file(QStringLiteral("out/score.mscx"));
    const JobReply reply{200, R"({"pdf":"out/chart.pdf","mscx":"out/score.mscx"})"};
    // Rewrites quality.json before each render so each call sees only the report it was given.
    const auto withReport = [&](const QByteArray &report) {
        engine.file(QStringLiteral("out/quality.json"), report);
        return errorText([&] { EngineResults::renderResult(reply, engine.root(), {}); });
    };
    // A failing report joins its errors with "; " after a fixed prefix, and with no errors the
    // text ends at the colon and space.
    EXPECT_EQ(withReport(R"({"passed":false,"errors":["e1","e2"]})"),
              QStringLiteral("The chart did not pass quality control: e1; e2"));
    EXPECT_EQ(withReport(R"({"passed":false,"errors":[]})"),
              QStringLiteral("The chart did not pass quality control: "));
    engine.file(QStringLiteral("out/quality.json"), R"({"passed":true})");
    // A report without "errors" cannot be decoded, even when it passes.
    EXPECT_THROW(EngineResults::renderResult(reply, engine.root(), {}), EngineDecodingError);
}

// A named pipe in place of any side file fails the render with the invalid path text. Opening a
// pipe for reading with no writer would block.
TEST(EngineResults, aNamedPipeBesideThePdfIsRefusedAtOnce)
{
    for (const char *name : {"quality.json", "chords.txt", "metro.json"}) {
        EngineRoot engine;
        engine.file(QStringLiteral("out/chart.pdf"));
        engine.file(QStringLiteral("out/score.mscx"));
        ASSERT_TRUE(test::makeFifo(engine.root() + QStringLiteral("/out/") + QString::fromUtf8(name)));
        const JobReply reply{200, R"({"pdf":"out/chart.pdf","mscx":"out/score.mscx"})"};
        EXPECT_EQ(errorText([&] { EngineResults::renderResult(reply, engine.root(), {}); }),
                  QStringLiteral("The engine returned an invalid output path"))
            << name;
    }
}

// Each call here meets a link or a directory: a side file linked outside, a PDF path that is a
// directory, a PDF reached through a linked directory, and a stem linked outside.
TEST(EngineResults, linksOutOfTheRootAreInvalidPaths)
{
    EngineRoot engine;
    QDir().mkpath(engine.outside());
    QFile secret(engine.outside() + QStringLiteral("/secret.txt"));
    secret.open(QIODevice::WriteOnly);
    secret.write("private");
    secret.close();
    engine.file(QStringLiteral("out/chart.pdf"));
    engine.file(QStringLiteral("out/score.mscx"));
    QDir().mkpath(engine.root() + QStringLiteral("/stems"));

    ASSERT_TRUE(QFile::link(secret.fileName(), engine.root() + QStringLiteral("/out/chords.txt")));
    ASSERT_TRUE(QFile::link(secret.fileName(), engine.root() + QStringLiteral("/stems/bass.wav")));
    ASSERT_TRUE(QFile::link(engine.outside(), engine.root() + QStringLiteral("/elsewhere")));
    QDir().mkpath(engine.root() + QStringLiteral("/folder.pdf"));

    EXPECT_EQ(errorText([&] {
                  // The PDF and MSCX are ordinary files, yet the linked chords.txt beside them
                  // alone fails the render.
                  EngineResults::renderResult({200, R"({"pdf":"out/chart.pdf","mscx":"out/score.mscx"})"},
                                              engine.root(), {});
              }),
              QStringLiteral("The engine returned an invalid output path"));
    EXPECT_EQ(errorText([&] {
                  EngineResults::renderResult({200, R"({"pdf":"folder.pdf","mscx":"out/score.mscx"})"},
                                              engine.root(), {});
              }),
              QStringLiteral("The engine returned an invalid output path"));
    EXPECT_EQ(errorText([&] {
                  EngineResults::renderResult(
                      {200, R"({"pdf":"elsewhere/secret.txt","mscx":"out/score.mscx"})"}, engine.root(), {});
              }),
              QStringLiteral("The engine returned an invalid output path"));
    EXPECT_EQ(
        errorText([&] {
            EngineResults::stemsResult({200, R"({"stems":{"bass":"stems/bass.wav"}})"}, engine.root(), {});
        }),
        QStringLiteral("The engine returned an invalid stem path"));
}

// Stem paths are trimmed and resolved like output paths and returned in a map ordered by stem
// name. Every listed stem must exist, and an empty list fails with its own text. A stem name that
// is empty, "." or "..", or holds a slash or a zero byte, is refused.
TEST(EngineResults, stemsAreAllThereOrTheJobFails)
{
    EngineRoot engine;
    const QString vocals = engine.file(QStringLiteral("s/vocals.wav"));
    const QString drums = engine.file(QStringLiteral("s/drums.wav"));
    const auto stems = EngineResults::stemsResult(
        {200, R"({"stems":{"vocals":"s/vocals.wav","drums":" /s/drums.wav"}})"}, engine.root(), {});
    EXPECT_EQ(stems, (std::map<QString, QString>{{QStringLiteral("drums"), drums},
                                                 {QStringLiteral("vocals"), vocals}}));

    const QString invalid = QStringLiteral("The engine returned an invalid stem path");
    struct Case {
        JobReply reply;
        QString text;
    };
    const Case cases[] = {
        {{200, R"({"stems":{}})"}, QStringLiteral("The engine produced no stems")},
        {{200, R"({"stems":{"vocals":"s/vocals.wav","bass":"s/bass.wav"}})"}, invalid},
        {{200, R"({"stems":{"vocals":"../s/vocals.wav"}})"}, invalid},
        {{200, R"({"stems":{"..":"s/vocals.wav"}})"}, invalid},
        {{200, R"({"stems":{".":"s/vocals.wav"}})"}, invalid},
        {{200, R"({"stems":{"":"s/vocals.wav"}})"}, invalid},
        {{200, R"({"stems":{"a/b":"s/vocals.wav"}})"}, invalid},
        {{200, QByteArray(R"({"stems":{"a\u0000b":"s/vocals.wav"}})")}, invalid},
        {{500, "GPU out of memory"}, QStringLiteral("GPU out of memory")},
        {{500, "\xc3\x28"}, QStringLiteral("The tracks could not be separated")},
    };
    // Non-200 replies show their plain body, and a body that is not valid UTF-8 falls back to the
    // fixed text.
    for (const auto &c : cases)
        EXPECT_EQ(errorText([&] { EngineResults::stemsResult(c.reply, engine.root(), {}); }), c.text)
            << c.reply.body.constData();
}

// For sections a failed reply shows only the "error" string of a JSON body; plain text, another
// key or an empty body all give the fallback.
TEST(EngineResults, sectionsErrorsShowOnlyTheErrorText)
{
    struct Case {
        JobReply reply;
        QString text;
    };
    const Case cases[] = {
        {{422, R"({"error":"Audio too short"})"}, QStringLiteral("Audio too short")},
        {{500, "Audio too short"}, QStringLiteral("The sections could not be analyzed")},
        {{500, R"({"message":"x"})"}, QStringLiteral("The sections could not be analyzed")},
        {{500, ""}, QStringLiteral("The sections could not be analyzed")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorText([&] { EngineResults::sectionsResult(c.reply, {}); }), c.text)
            << c.reply.body.constData();

    // Sections come back in the order the engine sent, not sorted by start.
    const auto sections = EngineResults::sectionsResult(
        {200, R"({"sections":[{"start":3,"title":"B"},{"start":1,"title":"A"}]})"}, {});
    EXPECT_EQ(sections, (QList<EngineSection>{{3.0, QStringLiteral("B")}, {1.0, QStringLiteral("A")}}));
    // An object where the list should be is a decoding error.
    EXPECT_THROW(EngineResults::sectionsResult({200, R"({"sections":{}})"}, {}), EngineDecodingError);
}
