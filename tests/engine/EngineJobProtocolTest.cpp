/*
 * Checks the parts of the engine's job protocol that work without a server: the multipart upload
 * body, the stream that sends it from disk, the HTTP requests and raw request head, and the
 * decoders for health, status and job replies. Multipart::body builds the whole body in memory. A
 * MultipartStream made from Multipart::head, the audio file and Multipart::tail must match that
 * body byte for byte. The decoder cases pair each accepted reply shape with near misses that must
 * be rejected or throw EngineDecodingError.
 */
#include "engine/EngineJobProtocol.h"
#include "engine/EngineError.h"
#include "engine/Multipart.h"
#include "engine/MultipartStream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace brisola;
namespace Protocol = brisola::EngineJobProtocol;

TEST(Multipart, bodyWithoutFieldsIsOnlyTheFilePart)
{
    // With no fields the body is a single file part: the opening boundary, the disposition with
    // field and file name, the content type, a blank line, the raw bytes, and the closing boundary
    // ending in "--".
    const QByteArray body = Multipart::body(QStringLiteral("brisola-B"), {}, QStringLiteral("song.mp3"),
                                            QStringLiteral("audio"), QByteArray("ID3\x00\x01", 5));
    QByteArray expected = "--brisola-B\r\n"
                          "Content-Disposition: form-data; name=\"audio\"; filename=\"song.mp3\"\r\n"
                          "Content-Type: audio/mpeg\r\n"
                          "\r\n";
    // The explicit length 5 keeps the embedded zero byte, since building from a plain C string
    // would stop at it.
    expected += QByteArray("ID3\x00\x01", 5);
    expected += "\r\n--brisola-B--\r\n";
    EXPECT_EQ(body, expected);
}

TEST(Multipart, fieldsComeFirstAndValuesAreWrittenAsTheyAre)
{
    // Fields are written before the file part in the order given, and their values go out
    // verbatim, quotes and CR/LF included.
    const Multipart::Fields fields = {{QStringLiteral("job_id"), QStringLiteral("J-1")},
                                      {QStringLiteral("title"), QStringLiteral("Say \"hi\"\r\nnow")}};
    const QByteArray body = Multipart::body(QStringLiteral("b"), fields, QStringLiteral("Canção.wav"),
                                            QStringLiteral("audio"), QByteArray("RIFF"));
    // The file name is written as its UTF-8 bytes, and the file part's Content-Type stays
    // audio/mpeg even for a .wav name.
    EXPECT_EQ(
        body,
        QByteArray("--b\r\n"
                   "Content-Disposition: form-data; name=\"job_id\"\r\n\r\n"
                   "J-1\r\n"
                   "--b\r\n"
                   "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
                   "Say \"hi\"\r\nnow\r\n"
                   "--b\r\n"
                   "Content-Disposition: form-data; name=\"audio\"; filename=\"Can\xC3\xA7\xC3\xA3o.wav\"\r\n"
                   "Content-Type: audio/mpeg\r\n\r\n"
                   "RIFF\r\n"
                   "--b--\r\n"));
}

TEST(Multipart, namesCannotBreakOutOfTheirQuotes)
{
    // A quote or CR/LF in a field name or file name becomes %22, %0D or %0A, so the name stays
    // inside its quotes and cannot start a header line of its own.
    const QByteArray body =
        Multipart::body(QStringLiteral("b"), {{QStringLiteral("a\"b"), QStringLiteral("v")}},
                        QStringLiteral("x\".mp3\r\nX-Evil: 1"), QStringLiteral("audio"), {});
    EXPECT_TRUE(body.contains("name=\"a%22b\"\r\n"));
    EXPECT_TRUE(body.contains("filename=\"x%22.mp3%0D%0AX-Evil: 1\"\r\n"));
    EXPECT_FALSE(body.contains("\r\nX-Evil"));
}

TEST(MultipartStream, streamsExactlyTheBodyAndCanStartOver)
{
    QTemporaryDir dir;
    QByteArray audio;
    // Multiplying by 7 repeats only every 256 bytes, so a byte dropped or doubled at a chunk join
    // shifts the data and fails the comparison.
    for (int i = 0; i < 100'000; ++i)
        audio.append(char(i * 7));
    QFile file(dir.filePath(QStringLiteral("a.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(audio);
    file.close();

    const Multipart::Fields fields = {{QStringLiteral("job_id"), QStringLiteral("J")}};
    const QString boundary = QStringLiteral("brisola-X");
    const QByteArray expected =
        Multipart::body(boundary, fields, QStringLiteral("a.mp3"), QStringLiteral("audio"), audio);
    MultipartStream stream(
        Multipart::head(boundary, fields, QStringLiteral("a.mp3"), QStringLiteral("audio")), file.fileName(),
        Multipart::tail(boundary));
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_EQ(stream.size(), expected.size());

    // Odd chunk sizes cross the joins between head, file and tail.
    for (const qint64 chunk : {qint64(1), qint64(7), qint64(4093), qint64(1) << 20}) {
        // Each pass seeks back to 0, so the same stream must be able to start over after it has
        // reached its end.
        ASSERT_TRUE(stream.seek(0));
        QByteArray read;
        // With chunk 1 the loop needs about 100,000 reads plus the head and tail, well under the
        // 200,000 guard, which only stops a stream that never reports its end.
        for (int guard = 0; guard < 200'000 && !stream.atEnd(); ++guard)
            read += stream.read(chunk);
        EXPECT_EQ(read, expected) << "chunk " << chunk;
    }
    // The body ends with the 17-byte line "\r\n--brisola-X--\r\n", so this seek lands three bytes
    // before the end of the audio and readAll must cross from the file into the tail.
    ASSERT_TRUE(stream.seek(expected.size() - 20));
    EXPECT_EQ(stream.readAll(), expected.right(20));
}

TEST(MultipartStream, aMissingOrShrunkFileIsAReadError)
{
    QTemporaryDir dir;
    MultipartStream missing("h", dir.filePath(QStringLiteral("none.mp3")), "t");
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));

    QFile file(dir.filePath(QStringLiteral("a.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
    file.close();
    MultipartStream stream("h", file.fileName(), "t");
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // Shrinking the file after open leaves the stream unable to deliver the 1000 file bytes it
    // opened with.
    file.resize(10);
    EXPECT_EQ(stream.read(5000).size(), 11); // "h" and the ten bytes left, then the error
    // Once the short read has happened, the next read returns nothing and the failure is reported
    // through errorString.
    EXPECT_EQ(stream.read(5000).size(), 0);
    EXPECT_EQ(stream.errorString(), QStringLiteral("the audio file changed while it was sent"));
}

TEST(EngineJobProtocol, requestsCarryTokenTimeoutsAndBypassTheCache)
{
    const QUrl base = Protocol::baseUrl(4321);
    EXPECT_EQ(base.toString(), QStringLiteral("http://127.0.0.1:4321"));

    const auto health = Protocol::healthRequest(base, QStringLiteral("tok"));
    EXPECT_EQ(health.url(), base);
    // The health request sends the token in X-BZ-Token and refuses cached replies both by header
    // and by the cache attribute.
    EXPECT_EQ(health.rawHeader("X-BZ-Token"), "tok");
    EXPECT_EQ(health.rawHeader("Cache-Control"), "no-cache");
    // Timeouts are in milliseconds: two seconds for a health check, five for a status poll.
    EXPECT_EQ(health.transferTimeout(), 2000);
    EXPECT_EQ(health.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
              QNetworkRequest::AlwaysNetwork);

    const auto status = Protocol::statusRequest(base, QStringLiteral("tok"), QStringLiteral("AB-12"));
    ASSERT_TRUE(status);
    // statusRequest returns an optional; here the job id fills it and goes into the query of
    // /api/status.
    EXPECT_EQ(status->url().toString(), QStringLiteral("http://127.0.0.1:4321/api/status?job_id=AB-12"));
    EXPECT_EQ(status->rawHeader("Cache-Control"), "no-cache");
    EXPECT_EQ(status->transferTimeout(), 5000);

    // Redirects are left to the caller instead of being followed, checked here on the health
    // request.
    EXPECT_EQ(health.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              QNetworkRequest::ManualRedirectPolicy);

    // Upload heads are written by hand: the path gains a leading slash, Host comes from the base
    // URL, Content-Length is the caller's figure of 99, and Connection: close ends the exchange
    // after one reply.
    EXPECT_EQ(Protocol::jobRequestHead(base, QStringLiteral("api/render"), QStringLiteral("tok"),
                                       QStringLiteral("brisola-B"), 99),
              QByteArray("POST /api/render HTTP/1.1\r\n"
                         "Host: 127.0.0.1:4321\r\n"
                         "X-BZ-Token: tok\r\n"
                         "Content-Type: multipart/form-data; boundary=brisola-B\r\n"
                         "Content-Length: 99\r\n"
                         "Connection: close\r\n"
                         "\r\n"));
}

// Healthy needs status 200 and a JSON object whose "status" is exactly "ok". Extra keys are
// ignored, case matters, and 204 or 503 fail even with the right body.
TEST(EngineJobProtocol, healthDecision)
{
    struct Case {
        int status;
        const char *body;
        bool healthy;
    };
    const Case cases[] = {
        {200, R"({"status":"ok"})", true},
        {200, R"({"status":"ok","version":"2.1","models":false})", true},
        {200, R"({"status":"OK"})", false},
        {200, R"({"state":"ok"})", false},
        {204, R"({"status":"ok"})", false},
        {503, R"({"status":"ok"})", false},
        {200, "ok", false},
        {200, "", false},
        {200, R"(["status","ok"])", false},
        {0, "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Protocol::isHealthy(c.status, c.body), c.healthy) << c.status << " " << c.body;
}

// Only a 200 reply with a numeric "progress", a string "status" and a whole-number "step" yields
// progress. The fraction passes through unclamped, so 1.7 and -0.5 stay, and 4.0 becomes step 4
// while 2.5 is refused. A missing step or quoted progress gives nothing, and "eta" is ignored.
TEST(EngineJobProtocol, statusReplyBecomesProgressUnchanged)
{
    struct Case {
        int status;
        const char *body;
        std::optional<EngineProgress> progress;
    };
    const Case cases[] = {
        {200, R"({"status":"Chords","progress":1,"step":3})",
         EngineProgress{1.0, QStringLiteral("Chords"), 3}},
        {200, R"({"status":"Beats","progress":1.7,"step":2,"eta":4})",
         EngineProgress{1.7, QStringLiteral("Beats"), 2}},
        {200, R"({"status":"x","progress":-0.5,"step":4.0})", EngineProgress{-0.5, QStringLiteral("x"), 4}},
        {200, R"({"status":"x","progress":0.5})", std::nullopt},
        {200, R"({"status":"x","progress":0.5,"step":2.5})", std::nullopt},
        {200, R"({"status":"x","progress":"0.5","step":2})", std::nullopt},
        {404, R"({"status":"x","progress":0.5,"step":2})", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Protocol::statusProgress(c.status, c.body), c.progress) << c.body;
}

// Decoders ignore extra keys but throw EngineDecodingError when a required key is missing or has
// the wrong JSON type, or when the body is not JSON.
TEST(EngineJobProtocol, replyDecodersAreStrict)
{
    const auto render = Protocol::decodeRender(R"({"pdf":"out/a.pdf","mscx":"out/a.mscx","extra":1})");
    EXPECT_EQ(render.pdf, QStringLiteral("out/a.pdf"));
    EXPECT_EQ(render.mscx, QStringLiteral("out/a.mscx"));
    const auto stems = Protocol::decodeStems(R"({"stems":{"bass":"s/bass.wav","vocals":"s/v.wav"}})");
    EXPECT_EQ(stems.stems.size(), 2u);
    EXPECT_EQ(stems.stems.at(QStringLiteral("bass")), QStringLiteral("s/bass.wav"));
    const auto sections =
        Protocol::decodeSections(R"({"sections":[{"start":0,"title":"Intro"},{"start":9.5,"title":"A"}]})");
    ASSERT_EQ(sections.sections.size(), 2);
    EXPECT_EQ(sections.sections[1], (EngineSection{9.5, QStringLiteral("A")}));
    const auto quality = Protocol::decodeQualityReport(R"({"passed":true,"errors":["minor"]})");
    EXPECT_TRUE(quality.passed);

    // Each lambda reduces its decoder's result to a QByteArray so that all the captureless lambdas
    // convert to one function pointer type and fit in one array.
    const std::pair<QByteArray (*)(const QByteArray &), const char *> bad[] = {
        {[](const QByteArray &b) { return Protocol::decodeRender(b).pdf.toUtf8(); }, R"({"pdf":"a.pdf"})"},
        {[](const QByteArray &b) { return Protocol::decodeRender(b).pdf.toUtf8(); },
         R"({"pdf":1,"mscx":"a"})"},
        {[](const QByteArray &b) { return Protocol::decodeRender(b).pdf.toUtf8(); }, "not json"},
        {[](const QByteArray &b) { return QByteArray::number(int(Protocol::decodeStems(b).stems.size())); },
         R"({"stems":{"bass":3}})"},
        {[](const QByteArray &b) { return QByteArray::number(int(Protocol::decodeStems(b).stems.size())); },
         R"({"stems":[]})"},
        {[](const QByteArray &b) { return QByteArray::number(Protocol::decodeSections(b).sections.size()); },
         R"({"sections":[{"start":"1","title":"A"}]})"},
        {[](const QByteArray &b) { return QByteArray::number(Protocol::decodeQualityReport(b).passed); },
         R"({"passed":true})"},
        {[](const QByteArray &b) { return QByteArray::number(Protocol::decodeQualityReport(b).passed); },
         R"({"passed":"false","errors":[]})"},
        {[](const QByteArray &b) { return Protocol::decodeErrorBody(b).error.toUtf8(); },
         R"({"message":"x"})"},
    };
    // Among these, a quality report with no "errors" throws even though "passed" is true, and an
    // error body with only "message" throws too.
    for (const auto &[decode, body] : bad)
        EXPECT_THROW(decode(body), EngineDecodingError) << body;
}

TEST(EngineJobProtocol, uploadProgressRunsFromFiveToFifteenPercent)
{
    // A total of zero or less gives no progress, so there is never a division by zero.
    EXPECT_FALSE(Protocol::uploadProgress(10, 0));
    EXPECT_FALSE(Protocol::uploadProgress(10, -1));
    // Upload progress is 0.05 + 0.10 * sent / total: 0 of 100 gives 0.05, 50 gives 0.10 and 100
    // gives 0.15, always as step 1 with a fixed label.
    EXPECT_EQ(Protocol::uploadProgress(0, 100),
              (EngineProgress{0.05, QStringLiteral("Uploading your audio"), 1}));
    EXPECT_NEAR(Protocol::uploadProgress(50, 100)->fraction, 0.10, 1e-12);
    EXPECT_NEAR(Protocol::uploadProgress(100, 100)->fraction, 0.15, 1e-12);
    // Sending more than the total, 500 of 100, is capped at the same 0.15 as a finished upload.
    EXPECT_EQ(Protocol::uploadProgress(500, 100)->fraction, Protocol::uploadProgress(100, 100)->fraction);
}
