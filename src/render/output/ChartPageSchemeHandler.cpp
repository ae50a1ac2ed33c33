/*
 * Serves in-memory chart pages to the web engine under a private URL scheme.
 * registerChartPageScheme declares the scheme once. forProfile attaches one handler per profile,
 * as a direct child of it, together with a request guard. publish stores HTML under a fresh path
 * and returns its URL, withdraw drops it, and requestStarted answers GET requests from that table.
 * The guard blocks every request whose scheme is neither the chart scheme nor data.
 */
#include "render/output/ChartPageSchemeHandler.h"

#include "core/UuidText.h"

#include <QBuffer>
#include <QQuickWebEngineProfile>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace brisola {

void registerChartPageScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme page(ChartPageSchemeHandler::scheme);
    page.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Secure so the page is a secure context; local so no web page may navigate to it.
    page.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(page);
}

template <typename Profile> ChartPageSchemeHandler *ChartPageSchemeHandler::install(Profile *profile)
{
    auto *handler = new ChartPageSchemeHandler(profile);
    profile->installUrlSchemeHandler(scheme, handler);
    // The guard is set on the profile, so every request of this profile passes through allows(),
    // not only chart pages; its parent is the handler.
    profile->setUrlRequestInterceptor(new ChartPageRequestGuard(handler));
    return handler;
}

ChartPageSchemeHandler *ChartPageSchemeHandler::forProfile(QWebEngineProfile *profile)
{
    // The handler is created with the profile as its parent, so a direct-child search finds one
    // installed earlier and prevents a second install.
    if (auto *existing = profile->findChild<ChartPageSchemeHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return install(profile);
}

ChartPageSchemeHandler *ChartPageSchemeHandler::forProfile(QQuickWebEngineProfile *profile)
{
    if (auto *existing = profile->findChild<ChartPageSchemeHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return install(profile);
}

bool ChartPageSchemeHandler::isChartPageURL(const QUrl &url)
{
    return url.scheme() == QLatin1String(scheme);
}

QUrl ChartPageSchemeHandler::publish(const QByteArray &html)
{
    // Each page gets a new page/<uuid> path, so publishing the same HTML twice gives two separate
    // entries, and each one is withdrawn on its own.
    const QString path = QStringLiteral("page/") + uuidText(newUuid());
    m_pages.insert(path, html);
    QUrl url;
    url.setScheme(QLatin1String(scheme));
    url.setPath(path);
    return url;
}

void ChartPageSchemeHandler::withdraw(const QUrl &url)
{
    if (isChartPageURL(url))
        m_pages.remove(url.path());
}

void ChartPageSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const auto page = m_pages.constFind(job->requestUrl().path());
    if (page == m_pages.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *body = new QBuffer(job);
    body->setData(*page);
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), body);
}

bool ChartPageRequestGuard::allows(const QUrl &url)
{
    const QString s = url.scheme();
    return s == QLatin1String(ChartPageSchemeHandler::scheme) || s == QLatin1String("data");
}

void ChartPageRequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!allows(info.requestUrl()))
        info.block(true);
}

} // namespace brisola
