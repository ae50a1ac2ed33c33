/*
 * Keeps one chart web view in step with the editor's records. The first update that has a host
 * loads a whole page. Once didFinish reports success, later updates go out as patches through the
 * page script, carrying only the systems and heading fields that differ from the parts last shown.
 * receive marks edited parts for resending and passes every message to the chart bridge. refresh
 * pushes the lit beat and the scroll target after each update or load.
 */
#include "render/output/ChartWebViewCoordinator.h"

#include "core/UuidText.h"
#include "render/ChartTextEditing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace brisola {

ChartWebViewCoordinator::ChartWebViewCoordinator(PageRenderer renderer, QObject *parent)
    : QObject(parent), m_renderer(std::move(renderer))
{
    if (!m_renderer) {
        m_renderer = [](const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) {
            return ChartHTMLRenderer::page(layout, true, sections);
        };
    } else {
        // A custom page renderer may write something other than what the parts renderer gives, so
        // its loaded page is never diffed against parts: m_shown stays empty and the first patch
        // sends everything.
        m_pageMatchesParts = false;
    }
    m_partsRenderer = [](const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) {
        return ChartHTMLRenderer::parts(layout, true, sections);
    };
}

double ChartWebViewCoordinator::zoomFor(double paneWidth)
{
    if (paneWidth <= 0)
        return 4.0 / 3.0;
    // Example: a 1000-point pane gives (1000 - 24) / 1230.56 ≈ 0.79; a 600-point pane gives ≈
    // 0.47, raised to 0.75; a 2000-point pane gives ≈ 1.61, capped at 4/3.
    const double target = (paneWidth - 24) / 1230.56;
    return target <= 0.75 ? 0.75 : std::min(target, 4.0 / 3.0);
}

void ChartWebViewCoordinator::update(const ChartWebViewRecord &record)
{
    m_parent = record;
    if (m_host) {
        const double zoom = zoomFor(record.paneWidth);
        if (std::abs(m_host->zoom() - zoom) > 0.001)
            m_host->setZoom(zoom);
        // No structure is known before the first load or after a failed one, so only these cases
        // load a whole page; every other update patches in place, and only once loading has ended.
        if (!m_loadedStructure) {
            m_loadedStructure = record.structure;
            m_shownRevision = record.revision;
            m_isLoading = true;
            m_pageLoaded = false;
            m_recheck = false;
            m_recheckHeading = false;
            m_recheckMeasures.clear();
            m_shown.reset();
            // Its parts are written once it has loaded: a long chart's page and parts in one turn
            // would hold the main thread for both.
            m_loadedLayout.reset();
            if (m_pageMatchesParts) {
                m_loadedLayout = record.layout;
                m_loadedSections = record.sections;
            }
            m_host->load(m_renderer(record.layout, record.sections));
        } else if (!m_isLoading && (!showsCurrentContent() || m_recheck)) {
            patch();
        }
    }
    refresh();
}

bool ChartWebViewCoordinator::showsCurrentContent() const
{
    return m_loadedStructure && *m_loadedStructure == m_parent.structure &&
           m_shownRevision == m_parent.revision;
}

void ChartWebViewCoordinator::patch()
{
    ChartHTMLRenderer::PageParts parts = m_partsRenderer(m_parent.layout, m_parent.sections);
    // With nothing shown yet, every system and all three heading fields go out. Otherwise a system
    // is sent when it is new, has changed, or contains the uuid text of an edited measure.
    const bool all = !m_shown;
    const bool heading = all || m_recheckHeading;
    const auto edited = [this](const QString &markup) {
        return std::any_of(m_recheckMeasures.cbegin(), m_recheckMeasures.cend(),
                           [&markup](const QString &measure) { return markup.contains(measure); });
    };
    QJsonArray systems;
    for (qsizetype i = 0; i < parts.systems.size(); ++i) {
        const QString &markup = parts.systems.at(i);
        if (all || i >= m_shown->systems.size() || m_shown->systems.at(i) != markup || edited(markup))
            systems.append(QJsonArray{int(i), markup});
    }
    // count is sent even when no system changed, so the page always receives the current number of
    // systems.
    QJsonObject update{{QStringLiteral("count"), int(parts.systems.size())},
                       {QStringLiteral("systems"), systems}};
    if (heading || m_shown->header != parts.header)
        update.insert(QStringLiteral("header"), parts.header);
    if (heading || m_shown->title != parts.title)
        update.insert(QStringLiteral("title"), parts.title);
    if (heading || m_shown->memo != parts.memo)
        update.insert(QStringLiteral("memo"), parts.memo);
    m_loadedStructure = m_parent.structure;
    m_shownRevision = m_parent.revision;
    m_shown = std::move(parts);
    m_recheck = false;
    m_recheckHeading = false;
    m_recheckMeasures.clear();
    // The optional call does nothing when the page defines no patchChart; the compact JSON is
    // spliced directly into the script text.
    m_host->runJavaScript(QStringLiteral("window.patchChart?.(%1)")
                              .arg(QString::fromUtf8(QJsonDocument(update).toJson(QJsonDocument::Compact))));
}

void ChartWebViewCoordinator::didFinish(bool succeeded)
{
    m_isLoading = false;
    m_pageLoaded = succeeded;
    m_showsOurPage = succeeded;
    if (!succeeded)
        m_loadedStructure.reset();
    // The parts come from the layout the page was written with, not the newest record; the patch
    // below then brings the page up to anything newer.
    if (succeeded && m_loadedLayout)
        m_shown = m_partsRenderer(*m_loadedLayout, m_loadedSections);
    m_loadedLayout.reset();
    ChartTextEditing::setActive(false);
    m_lastLit.reset();
    // What changed while the page loaded reaches it now.
    if (succeeded && m_host && (!showsCurrentContent() || m_recheck))
        patch();
    refresh();
}

void ChartWebViewCoordinator::receive(const QVariant &body)
{
    // Messages from a page that never loaded, or whose last load failed, are dropped before any
    // action runs.
    if (!m_showsOurPage)
        return;
    const QVariantMap message = body.toMap();
    if (message.value(QStringLiteral("action")).toString() == QLatin1StringView("edit")) {
        const std::optional<QUuid> measure = parseUuid(message.value(QStringLiteral("measure")).toString());
        if (measure)
            m_recheckMeasures << uuidText(*measure);
        else
            m_recheckHeading = true;
        m_recheck = true;
        // Runs after the editor's own update of this turn, or alone when the edit changed nothing.
        QTimer::singleShot(0, this, [this] {
            if (m_recheck)
                update(m_parent);
        });
    }
    ChartBridge::dispatch(body, m_parent.actions);
}

void ChartWebViewCoordinator::refresh()
{
    if (m_isLoading)
        return;
    setLit(m_parent.litBeat);
    if (m_parent.scrollTarget) {
        if (m_host)
            m_host->runJavaScript(
                QStringLiteral("window.reveal?.('%1')").arg(uuidText(*m_parent.scrollTarget)));
        // The editor's binding is cleared after this update, never inside it.
        QTimer::singleShot(0, this, [clear = m_parent.clearScrollTarget] {
            if (clear)
                clear();
        });
    }
}

void ChartWebViewCoordinator::setLit(const std::optional<ChartLitBeat> &lit)
{
    // Example: beat 2 of a measure gives the key "<uuid>|2". No lit beat gives an empty key, which
    // is remembered too, so a repeated "none" sends nothing.
    const QString key =
        lit ? uuidText(lit->measureID) + QLatin1Char('|') + QString::number(lit->beat) : QString();
    if (m_lastLit && *m_lastLit == key)
        return;
    m_lastLit = key;
    if (lit && m_host)
        m_host->runJavaScript(
            QStringLiteral("window.setLit?.('%1', %2)").arg(uuidText(lit->measureID)).arg(lit->beat));
}

} // namespace brisola
