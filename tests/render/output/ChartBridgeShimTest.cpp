/*
 * Tests the page side of the chart bridge on a `QWebEnginePage` that has no view. The bridge
 * script is injected at document creation into the main world. A `QWebChannel` exposes a
 * `ChartBridgeEndpoint` as "chart", and everything the endpoint receives is appended to
 * `received`. The tests check two things: messages posted before the channel connects still arrive
 * in order, and page script cannot delete the endpoint.
 */
#include "ChartPageFixture.h"

#include "render/output/ChartBridge.h"
#include "render/output/web/ChartWebViewController.h"

#include "TestLoop.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <gtest/gtest.h>

#include <memory>

using namespace brisola;

namespace {

// The page side of the bridge without a view: the bridge script, a web channel and the endpoint.
class ChartBridgeShimTest : public ::testing::Test {
protected:
    ChartBridgeShimTest()
    {
        // The endpoint is a child of `channel`. Its callback records each message so the tests can
        // wait on the count.
        endpoint = new ChartBridgeEndpoint([this](const QVariant &m) { received << m; }, &channel);
        channel.registerObject(QStringLiteral("chart"), endpoint);
        page->setWebChannel(&channel);
        QWebEngineScript bridge;
        bridge.setName(QStringLiteral("chart-bridge"));
        bridge.setSourceCode(ChartWebViewController::bridgeScript());
        // The page's own head scripts post messages at once, so the bridge has to exist before any
        // of them run.
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        page->scripts().insert(bridge);
    }
    ~ChartBridgeShimTest() override
    {
        // Releases the page while `channel`, which the page uses, is still alive, and before the
        // profile it was made with. Left to the default member order, the channel would be
        // destroyed first.
        page.reset();
        profile.reset();
    }

    // Serves the markup through the chart scheme for this profile, then waits for the load to
    // finish, for at most 20 s. The load result is not checked.
    void load(const QString &html)
    {
        QEventLoop loop;
        QObject::connect(page.get(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        page->load(ChartPageSchemeHandler::forProfile(profile.get())->publish(html.toUtf8()));
        loop.exec();
    }
    // Does not wait for the script or its result.
    void run(const QString &script) { page->runJavaScript(script); }

    std::unique_ptr<QWebEngineProfile> profile = std::make_unique<QWebEngineProfile>();
    std::unique_ptr<QWebEnginePage> page = std::make_unique<QWebEnginePage>(profile.get());
    QWebChannel channel;
    // Becomes null if the endpoint is destroyed, which `thePageCannotDeleteTheEndpoint` relies on.
    QPointer<ChartBridgeEndpoint> endpoint;
    QVariantList received;
};

TEST_F(ChartBridgeShimTest, messagesPostedBeforeTheChannelConnectsArriveInOrder)
{
    load(QStringLiteral("<!DOCTYPE html><html><head><script>"
                        "window.webkit.messageHandlers.chart.postMessage({action: 'copy'});"
                        "window.webkit.messageHandlers.chart.postMessage({action: 'seek', beat: 2});"
                        "</script></head><body></body></html>"));
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].toMap().value("action"), QStringLiteral("copy"));
    EXPECT_EQ(received[1].toMap().value("beat").toDouble(), 2.0);
}

TEST_F(ChartBridgeShimTest, thePageCannotDeleteTheEndpoint)
{
    load(QStringLiteral("<!DOCTYPE html><html><body></body></html>"));
    run(QStringLiteral("new QWebChannel(qt.webChannelTransport, c => { const chart = c.objects.chart;"
                       "chart.deleteLater && chart.deleteLater();"
                       "chart.postMessage({action: 'paste'}); })"));
    ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty(); }));
    // Gives a deferred deletion time to run before the endpoint is checked.
    QTest::qWait(200);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(received.last().toMap().value("action"), QStringLiteral("paste"));
}

} // namespace
