#include "render/output/ChartWebViewCoordinator.h"

#include "core/UuidText.h"
#include "render/ChartTextEditing.h"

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
    }
}

double ChartWebViewCoordinator::zoomFor(double paneWidth)
{
    if (paneWidth <= 0)
        return 4.0 / 3.0;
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
        if (!m_loadedStructure || *m_loadedStructure != record.structure) {
            m_loadedStructure = record.structure;
            m_isLoading = true;
            m_pageLoaded = false;
            m_host->load(m_renderer(record.layout, record.sections));
        }
    }
    refresh();
}

void ChartWebViewCoordinator::didFinish(bool succeeded)
{
    m_isLoading = false;
    m_pageLoaded = succeeded;
    m_showsOurPage = succeeded;
    if (!succeeded)
        m_loadedStructure.reset();
    ChartTextEditing::setActive(false);
    m_lastLit.reset();
    refresh();
}

void ChartWebViewCoordinator::receive(const QVariant &body)
{
    if (!m_showsOurPage)
        return;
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
