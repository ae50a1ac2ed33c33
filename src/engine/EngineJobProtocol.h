#pragma once

#include "engine/EngineProgress.h"
#include "engine/EngineSection.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>

// What the client puts on the wire for each engine request and the reply forms it accepts.
namespace brisola::EngineJobProtocol {

inline constexpr quint16 kDefaultPort = 8765;
inline constexpr int kHealthTimeoutMs = 2'000;
inline constexpr int kStatusTimeoutMs = 5'000;
inline constexpr int kJobTimeoutMs = 3'600'000;      // without any data moving
inline constexpr int kJobTotalTimeoutMs = 7'200'000; // for the whole exchange

QUrl baseUrl(quint16 port);
QNetworkRequest healthRequest(const QUrl &base, const QString &token);
// Absent when no URL can be formed from the parts.
std::optional<QNetworkRequest> statusRequest(const QUrl &base, const QString &token, const QString &jobId);
// The request line and headers of a job upload to the engine at base (always 127.0.0.1): path is
// "api/render", "api/stems" or "api/sections"; the multipart body follows them.
QByteArray jobRequestHead(const QUrl &base, const QString &path, const QString &token,
                          const QString &boundary, qint64 contentLength);

struct EngineHealth {
    QString status;
};
struct EngineStatusResponse {
    QString status;
    double progress = 0;
    int step = 0;
};
struct RenderResponse {
    QString pdf;
    QString mscx;
};
struct StemsResponse {
    std::map<QString, QString> stems; // stem name -> output path
};
struct SectionsResponse {
    QList<EngineSection> sections;
};
struct EngineErrorBody {
    QString error;
};
struct ChartQualityReport {
    bool passed = false;
    QStringList errors;
};

// Each throws EngineDecodingError when the bytes are not exactly the listed form.
EngineHealth decodeHealth(const QByteArray &body);
EngineStatusResponse decodeStatus(const QByteArray &body);
RenderResponse decodeRender(const QByteArray &body);
StemsResponse decodeStems(const QByteArray &body);
SectionsResponse decodeSections(const QByteArray &body);
EngineErrorBody decodeErrorBody(const QByteArray &body);
ChartQualityReport decodeQualityReport(const QByteArray &body);

// Healthy only for status 200 with a JSON object whose "status" is exactly "ok".
bool isHealthy(int httpStatus, const QByteArray &body);

// A usable status poll (200, decodable) as the engine's progress, values unchanged.
std::optional<EngineProgress> statusProgress(int httpStatus, const QByteArray &body);

// The report for bytes sent so far: nothing when the expected size is not positive.
std::optional<EngineProgress> uploadProgress(qint64 sent, qint64 expected);

} // namespace brisola::EngineJobProtocol
