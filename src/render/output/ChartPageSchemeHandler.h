#pragma once

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;
class QQuickWebEngineProfile;

namespace brisola {

// Registers the chart page's URL scheme with the web engine. Must run before the application
// object exists; the application's main() calls it.
void registerChartPageScheme();

// Serves chart pages from memory under the scheme "brisola-chart" (a page given as HTML text is
// limited to 2 MB, and a chart page embeds its fonts). A page is published, gets its own URL, and
// is withdrawn when its view no longer needs it.
class ChartPageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // A constant, so the scheme can be registered during static initialisation.
    static constexpr const char scheme[] = "brisola-chart";

    // The handler of this profile, installed on first use together with the request guard.
    static ChartPageSchemeHandler *forProfile(QWebEngineProfile *profile);
    static ChartPageSchemeHandler *forProfile(QQuickWebEngineProfile *profile);

    // Whether the URL names a page of this scheme (published or not).
    static bool isChartPageURL(const QUrl &url);

    QUrl publish(const QByteArray &html);
    void withdraw(const QUrl &url);
    bool isPublished(const QUrl &url) const { return m_pages.contains(url.path()); }

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    explicit ChartPageSchemeHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}
    template <typename Profile> static ChartPageSchemeHandler *install(Profile *profile);
    QHash<QString, QByteArray> m_pages;
};

// Lets a chart page load nothing but its own scheme and data: URLs: no files, no network.
class ChartPageRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    static bool allows(const QUrl &url);
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

} // namespace brisola
