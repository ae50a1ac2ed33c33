#pragma once

#include "render/output/ChartPageSchemeHandler.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>
#include <ostream>

// Readable failure messages for JSON values.
inline void PrintTo(const QJsonArray &value, std::ostream *out)
{
    *out << QJsonDocument(value).toJson(QJsonDocument::Compact).toStdString();
}

namespace brisola::test {

// Loads a page through the chart page scheme into a web page without a view and runs scripts in
// it, waiting for each result on a real event loop.
class WebPageRunner {
public:
    WebPageRunner() : m_profile(new QWebEngineProfile()), m_page(new QWebEnginePage(m_profile.get())) {}
    ~WebPageRunner()
    {
        m_page.reset();
        m_profile.reset();
    }

    bool load(const QString &html, int timeoutMs = 20000)
    {
        const QUrl url = ChartPageSchemeHandler::forProfile(m_profile.get())->publish(html.toUtf8());
        QEventLoop loop;
        bool ok = false;
        auto connection =
            QObject::connect(m_page.get(), &QWebEnginePage::loadFinished, &loop, [&](bool success) {
                ok = success;
                loop.quit();
            });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        m_page->load(url);
        loop.exec();
        QObject::disconnect(connection);
        return ok;
    }

    QVariant run(const QString &script, int timeoutMs = 10000)
    {
        QEventLoop loop;
        QVariant result;
        m_page->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }

    // The value of a script expression, through JSON so that arrays and objects keep their types.
    QJsonValue json(const QString &expression)
    {
        const QString text =
            run(QStringLiteral("JSON.stringify(") + expression + QStringLiteral(")")).toString();
        return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
    }

    QWebEnginePage *page() const { return m_page.get(); }

private:
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
};

} // namespace brisola::test
