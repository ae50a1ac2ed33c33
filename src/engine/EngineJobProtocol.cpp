/*
 * Builds the requests the client sends to the local engine and turns the engine's reply bodies
 * into typed values. Health and status polls go out as QNetworkRequests that carry the session
 * token and use no caching and no redirects. A job upload instead gets a hand-written HTTP/1.1
 * head, and the multipart body follows it. Each decoder parses a JSON object through EngineJson
 * and throws EngineDecodingError on any missing or mistyped key. isHealthy and statusProgress
 * catch that error and return false or nothing, so a bad poll reply is never fatal. uploadProgress
 * maps the bytes sent onto a fixed early slice of the overall progress.
 */
#include "engine/EngineJobProtocol.h"

#include "engine/EngineError.h"
#include "engine/EngineJson.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace brisola::EngineJobProtocol {

namespace {

// Every request to the engine carries the token in X-BZ-Token and always goes to the network,
// never to or from Qt's cache, so a stale reply cannot pass as a fresh health or status answer.
QNetworkRequest baseRequest(const QUrl &url, const QString &token, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setRawHeader("X-BZ-Token", token.toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect would carry the token to wherever the engine points; only a direct 200 counts.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's transfer timeout aborts the request only when no data moves for timeoutMs, not after a
    // total time.
    request.setTransferTimeout(timeoutMs);
    return request;
}

QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    url.setPath(QLatin1Char('/') + path);
    return url;
}

} // namespace

QUrl baseUrl(quint16 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

QNetworkRequest healthRequest(const QUrl &base, const QString &token)
{
    QNetworkRequest request = baseRequest(base, token, kHealthTimeoutMs);
    request.setRawHeader("Cache-Control", "no-cache");
    return request;
}

std::optional<QNetworkRequest> statusRequest(const QUrl &base, const QString &token, const QString &jobId)
{
    QUrl url = withPath(base, QStringLiteral("api/status"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("job_id"), jobId);
    url.setQuery(query);
    // An empty base still yields a valid relative URL "/api/status?job_id=...", which is why the
    // base is checked on its own.
    if (!url.isValid() || base.isEmpty())
        return std::nullopt;
    QNetworkRequest request = baseRequest(url, token, kStatusTimeoutMs);
    request.setRawHeader("Cache-Control", "no-cache");
    return request;
}

QByteArray jobRequestHead(const QUrl &base, const QString &path, const QString &token,
                          const QString &boundary, qint64 contentLength)
{
    const QUrl url = withPath(base, path);
    QByteArray head = "POST " + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n";
    head += "Host: " + url.authority(QUrl::FullyEncoded).toUtf8() + "\r\n";
    head += "X-BZ-Token: " + token.toUtf8() + "\r\n";
    head += "Content-Type: multipart/form-data; boundary=" + boundary.toUtf8() + "\r\n";
    // contentLength must equal the exact byte count of the multipart body that follows, since the
    // server reads that many bytes as the body.
    head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    // One request per connection: the reply ends the exchange.
    head += "Connection: close\r\n\r\n";
    return head;
}

EngineHealth decodeHealth(const QByteArray &body)
{
    const auto json = EngineJson::parseObject(body);
    return EngineHealth{EngineJson::string(json, "status")};
}

EngineStatusResponse decodeStatus(const QByteArray &body)
{
    const auto json = EngineJson::parseObject(body);
    return EngineStatusResponse{EngineJson::string(json, "status"), EngineJson::number(json, "progress"),
                                EngineJson::integer(json, "step")};
}

RenderResponse decodeRender(const QByteArray &body)
{
    const auto json = EngineJson::parseObject(body);
    return RenderResponse{EngineJson::string(json, "pdf"), EngineJson::string(json, "mscx")};
}

StemsResponse decodeStems(const QByteArray &body)
{
    const auto json = EngineJson::parseObject(body);
    // member only checks presence; the type test below gives a more precise message.
    const auto &stems = EngineJson::member(json, "stems");
    if (!stems.is_object())
        throw EngineDecodingError(QStringLiteral("the key \"stems\" is not a JSON object"));
    StemsResponse response;
    for (const auto &[name, path] : stems.items()) {
        // A single stem whose path is not a string fails the whole reply rather than being
        // skipped.
        if (!path.is_string())
            throw EngineDecodingError(QStringLiteral("a stem path is not a string"));
        response.stems[QString::fromStdString(name)] = QString::fromStdString(path.get<std::string>());
    }
    return response;
}

SectionsResponse decodeSections(const QByteArray &body)
{
    const auto json = EngineJson::parseObject(body);
    const auto &sections = EngineJson::member(json, "sections");
    if (!sections.is_array())
        throw EngineDecodingError(QStringLiteral("the key \"sections\" is not a JSON array"));
    SectionsResponse response;
    // An empty array gives an empty list, not an error; each entry is read by
    // EngineSection::fromJson.
    for (const auto &section : sections)
        response.sections.append(EngineSection::fromJson(section));
    return response;
}

EngineErrorBody decodeErrorBody(const QByteArray &body)
{
    const auto json = EngineJson::parseObject(body);
    return EngineErrorBody{EngineJson::string(json, "error")};
}

ChartQualityReport decodeQualityReport(const QByteArray &body)
{
    const auto json = EngineJson::parseObject(body);
    ChartQualityReport report;
    // "passed" is read before "errors", so a reply lacking both reports the missing "passed".
    report.passed = EngineJson::boolean(json, "passed");
    const auto &errors = EngineJson::member(json, "errors");
    if (!errors.is_array())
        throw EngineDecodingError(QStringLiteral("the key \"errors\" is not a JSON array"));
    for (const auto &error : errors) {
        if (!error.is_string())
            throw EngineDecodingError(QStringLiteral("an entry of \"errors\" is not a string"));
        report.errors.append(QString::fromStdString(error.get<std::string>()));
    }
    return report;
}

bool isHealthy(int httpStatus, const QByteArray &body)
{
    if (httpStatus != 200)
        return false;
    try {
        // The comparison is exact: "OK" or " ok" count as unhealthy.
        return decodeHealth(body).status == QLatin1String("ok");
    } catch (const EngineDecodingError &) {
        return false;
    }
}

std::optional<EngineProgress> statusProgress(int httpStatus, const QByteArray &body)
{
    if (httpStatus != 200)
        return std::nullopt;
    try {
        const auto status = decodeStatus(body);
        return EngineProgress{status.progress, status.status, status.step};
    } catch (const EngineDecodingError &) {
        return std::nullopt;
    }
}

std::optional<EngineProgress> uploadProgress(qint64 sent, qint64 expected)
{
    // A zero or negative expected size has no share to compute and would otherwise divide by zero.
    if (expected < 1)
        return std::nullopt;
    const double share = std::clamp(double(sent) / double(expected), 0.0, 1.0);
    // The upload fills the range 0.05 to 0.15 as step 1. Half the bytes sent gives 0.05 + 0.1 ×
    // 0.5 = 0.10, and the clamp holds a count above expected at 0.15.
    return EngineProgress{0.05 + 0.1 * share, QStringLiteral("Uploading your audio"), 1};
}

} // namespace brisola::EngineJobProtocol
