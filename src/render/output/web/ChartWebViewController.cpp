/*
 * Collects the chart editor's properties, gathers them into one ChartWebViewRecord per event-loop
 * turn and passes it to the coordinator, which answers through the ChartPageHost calls that are
 * re-emitted as signals for the QML view. Pages are published through the profile's scheme
 * handler, and only the current URL is accepted or counted when its load finishes. While the
 * coordinator reports no loaded structure, the page and its parts are first written on a worker
 * thread and kept in m_firstPage. The coordinator's matching renderers take that cached page when
 * its layout and titles match. The page script reaches this side through qwebchannel.js plus a
 * shim that posts to the "chart" endpoint, and that endpoint forwards to the coordinator.
 */
#include "render/output/web/ChartWebViewController.h"

#include "core/UuidText.h"
#include "core/WhenFinished.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QFile>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace brisola {
namespace {

// Gives the page script the message handler it posts to. Messages sent before the channel is
// connected wait in a bounded queue; a page without a channel drops them.
const char *const bridgeShim = R"JS(
(function () {
  'use strict';
  var queue = [];
  var target = null;
  var handler = {
    postMessage: function (m) {
      if (target) target.postMessage(m);
      else if (queue && queue.length < 256) queue.push(m);
    }
  };
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers.chart = handler;
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') return false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      target = channel.objects.chart || null;
      var pending = queue || [];
      queue = null;
      if (target) pending.forEach(function (m) { target.postMessage(m); });
    });
    return true;
  }
  if (!connect()) {
    document.addEventListener('DOMContentLoaded', function () { if (!connect()) queue = null; });
  }
})();
)JS";

} // namespace

// The coordinator is built before the body runs, so setRenderers can install its renderers here.
// The endpoint is registered as "chart", the object name the shim looks up in channel.objects.
ChartWebViewController::ChartWebViewController(QObject *parent)
    : QObject(parent), m_coordinator({}, this), m_channel(new QQmlWebChannel(this))
{
    setRenderers(
        [](const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) {
            return ChartHTMLRenderer::page(layout, true, sections);
        },
        [](const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) {
            return ChartHTMLRenderer::parts(layout, true, sections);
        });
    auto *endpoint =
        new ChartBridgeEndpoint([this](const QVariant &message) { m_coordinator.receive(message); }, this);
    m_channel->registerObject(QStringLiteral("chart"), endpoint);
}

// m_pages is a QPointer, so the current page is withdrawn only while the scheme handler still
// exists.
ChartWebViewController::~ChartWebViewController()
{
    if (m_pages)
        m_pages->withdraw(m_currentPage);
}

void ChartWebViewController::setRenderers(ChartWebViewCoordinator::PageRenderer page,
                                          ChartWebViewCoordinator::PartsRenderer parts)
{
    // Replacing the writers makes any cached first page stale, so it is dropped and writing apart
    // is switched back on.
    m_pageWriter = std::move(page);
    m_partsWriter = std::move(parts);
    m_writesFirstPageApart = true;
    m_firstPage.reset();
    // The coordinator takes what was written apart when it is for the same layout and titles,
    // and writes anything else itself.
    m_coordinator.setMatchingRenderers(
        [this](const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) {
            // The page is copied, not consumed, because the parts are asked for later and must
            // still find the cache.
            return hasFirstPageFor(layout, sections) ? m_firstPage->page : m_pageWriter(layout, sections);
        },
        [this](const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) {
            if (!hasFirstPageFor(layout, sections))
                return m_partsWriter(layout, sections);
            // Asked for once the page has loaded: nothing more is wanted of it.
            ChartHTMLRenderer::PageParts parts = std::move(m_firstPage->parts);
            m_firstPage.reset();
            return parts;
        });
}

// If the resource cannot be opened, only the shim is returned. connect() then fails, and the
// shim's queue is discarded after DOMContentLoaded.
QString ChartWebViewController::bridgeScript()
{
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString library =
        channel.open(QIODevice::ReadOnly) ? QString::fromUtf8(channel.readAll()) : QString();
    return library + QLatin1Char('\n') + QString::fromUtf8(bridgeShim);
}

QObject *ChartWebViewController::channel() const
{
    return m_channel;
}

void ChartWebViewController::setLayout(const QVariant &layout)
{
    // A variant that does not hold a ChartA4Layout is ignored without any signal.
    if (!layout.canConvert<ChartA4Layout>())
        return;
    setChartLayout(layout.value<ChartA4Layout>());
}

void ChartWebViewController::setChartLayout(const ChartA4Layout &layout)
{
    // There is no equality check, so each call raises the revision. Two calls in one turn move it
    // from 3 to 5, and the coordinator still gets one flush.
    m_layout = layout;
    ++m_revision;
    emit layoutChanged();
    scheduleUpdate();
}

void ChartWebViewController::setStructure(qint64 structure)
{
    // Unchanged values return early, so no signal is emitted and no flush is scheduled.
    if (m_structure == structure)
        return;
    m_structure = structure;
    emit structureChanged();
    scheduleUpdate();
}

void ChartWebViewController::setPaneWidth(double width)
{
    if (m_paneWidth == width)
        return;
    m_paneWidth = width;
    emit paneWidthChanged();
    scheduleUpdate();
}

void ChartWebViewController::setLitMeasure(const QString &measure)
{
    if (m_litMeasure == measure)
        return;
    m_litMeasure = measure;
    emit litMeasureChanged();
    scheduleUpdate();
}

void ChartWebViewController::setLitBeat(int beat)
{
    if (m_litBeat == beat)
        return;
    m_litBeat = beat;
    emit litBeatChanged();
    scheduleUpdate();
}

void ChartWebViewController::setSections(const QVariantMap &sections)
{
    m_sections = sections;
    ++m_revision;
    emit sectionsChanged();
    scheduleUpdate();
}

void ChartWebViewController::setScrollTarget(const QString &measure)
{
    if (m_scrollTarget == measure)
        return;
    m_scrollTarget = measure;
    emit scrollTargetChanged();
    scheduleUpdate();
}

void ChartWebViewController::attachProfile(QQuickWebEngineProfile *profile)
{
    if (!profile)
        return;
    // The host is set only once a scheme handler exists, because load() does nothing without
    // m_pages.
    m_pages = ChartPageSchemeHandler::forProfile(profile);
    m_coordinator.setHost(this);
    scheduleUpdate();
}

bool ChartWebViewController::acceptsNavigation(const QUrl &url, bool mainFrame) const
{
    // Before the first load m_currentPage is empty, so every navigation is refused.
    return mainFrame && !m_currentPage.isEmpty() && url == m_currentPage;
}

void ChartWebViewController::pageLoadFinished(bool succeeded, const QUrl &url)
{
    // A late report of an earlier page says nothing about the one now loading.
    if (url != m_currentPage)
        return;
    // The loading state may change here, so QML is told after the coordinator records the result.
    m_coordinator.didFinish(succeeded);
    emit loadingChanged();
}

void ChartWebViewController::load(const QString &html)
{
    if (!m_pages)
        return;
    // The new page is published before the old one is withdrawn, and the view is then sent to the
    // new URL.
    const QUrl previous = m_currentPage;
    m_currentPage = m_pages->publish(html.toUtf8());
    m_pages->withdraw(previous);
    emit loadRequested(m_currentPage);
}

void ChartWebViewController::runJavaScript(const QString &script)
{
    emit scriptRequested(script);
}

// Both values are set because the request is also the view's zoom until viewZoomChanged reports
// otherwise.
void ChartWebViewController::setZoom(double zoom)
{
    m_requestedZoom = zoom;
    m_viewZoom = zoom;
    emit zoomRequested(zoom);
}

void ChartWebViewController::scheduleUpdate()
{
    // Properties arrive one by one; the web view sees them together on the next turn.
    if (m_updatePending)
        return;
    // The timer uses this as its context, so no flush runs after the controller is destroyed.
    m_updatePending = true;
    QTimer::singleShot(0, this, &ChartWebViewController::flush);
}

bool ChartWebViewController::needsFirstPage(const ChartWebViewRecord &record) const
{
    // Only a page about to be loaded into a view, and only when nobody set a page of their own.
    if (!m_writesFirstPageApart || !m_pages || m_coordinator.loadedStructure())
        return false;
    return !hasFirstPageFor(record.layout, record.sections);
}

bool ChartWebViewController::hasFirstPageFor(const ChartA4Layout &layout,
                                             const ChartHTMLRenderer::SectionTitles &sections) const
{
    return m_firstPage && m_firstPage->sections == sections && m_firstPage->layout == layout;
}

void ChartWebViewController::writeFirstPage(const ChartA4Layout &layout,
                                            const ChartHTMLRenderer::SectionTitles &sections)
{
    // One at a time; the flush that follows it asks again if the layout moved on meanwhile.
    if (m_writingFirstPage)
        return;
    m_writingFirstPage = true;
    // The lambda captures layout, titles and both writers by value, so the worker never reads
    // members that setRenderers may replace meanwhile.
    whenFinished(QtConcurrent::run([layout, sections, page = m_pageWriter, parts = m_partsWriter] {
                     return FirstPage{layout, sections, page(layout, sections), parts(layout, sections)};
                 }),
                 this, [this](FirstPage written) {
                     m_writingFirstPage = false;
                     m_firstPage = std::move(written);
                     flush();
                 });
}

void ChartWebViewController::flush()
{
    // The flag is cleared first, so a setter called during this flush schedules a new one.
    m_updatePending = false;
    // writeFirstPage can change isLoading, so the state is compared afterwards and loadingChanged
    // is emitted only on a real change.
    const bool wasLoading = isLoading();
    ChartWebViewRecord record;
    record.layout = m_layout;
    record.structure = m_structure;
    record.revision = m_revision;
    record.paneWidth = m_paneWidth;
    // A lit beat is sent only when the measure parses as a UUID and the beat is 0 or more. With
    // the default of -1, nothing is lit.
    if (const auto measure = parseUuid(m_litMeasure); measure && m_litBeat >= 0)
        record.litBeat = ChartLitBeat{*measure, m_litBeat};
    // Section keys that do not parse as UUIDs are dropped, along with their titles.
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        if (const auto measure = parseUuid(it.key()))
            record.sections.insert(*measure, it.value().toString());
    }
    record.scrollTarget = parseUuid(m_scrollTarget);
    // The target is cleared here before the editor hears it was handled, so the next flush carries
    // no scroll target.
    record.clearScrollTarget = [this] {
        setScrollTarget(QString());
        emit scrollTargetHandled();
    };
    // These actions turn the page's UUIDs back into text with uuidText for the QML side.
    record.actions.onEdit = [this](const ChartEdit &edit) { emit editRequested(edit); };
    record.actions.onSeek = [this](const QUuid &measure, int beat) {
        emit seekRequested(uuidText(measure), beat);
    };
    record.actions.onToggleBreak = [this](const QUuid &measure) {
        emit toggleBreakRequested(uuidText(measure));
    };
    record.actions.onRevert = [this](const QUuid &measure, const QString &kind) {
        emit revertRequested(uuidText(measure), kind);
    };
    record.actions.onCopyMeasure = [this] { emit copyMeasureRequested(); };
    record.actions.onPasteMeasure = [this] { emit pasteMeasureRequested(); };
    record.actions.onUndo = [this] { emit undoRequested(); };
    // When a first page must be written, the coordinator gets nothing this turn. The write's
    // completion flushes again with the cache in place.
    if (needsFirstPage(record))
        writeFirstPage(record.layout, record.sections);
    else
        m_coordinator.update(record);
    if (wasLoading != isLoading())
        emit loadingChanged();
}

} // namespace brisola
