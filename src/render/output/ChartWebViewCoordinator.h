#pragma once

#include "render/ChartA4Layout.h"
#include "render/ChartHTMLRenderer.h"
#include "render/output/ChartBridge.h"
#include "render/output/ChartPageHost.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace brisola {

struct ChartLitBeat {
    QUuid measureID;
    int beat = 0;
    friend bool operator==(const ChartLitBeat &, const ChartLitBeat &) = default;
};

// What the chart editor shows in the chart web view; handed over anew on every change.
struct ChartWebViewRecord {
    ChartA4Layout layout;
    std::int64_t structure = 0; // a change of structure or revision updates the shown page in place
    std::int64_t revision = 0;  // counts the layouts and section titles handed over
    double paneWidth = 0;       // points; drives the page zoom
    std::optional<ChartLitBeat> litBeat;
    ChartHTMLRenderer::SectionTitles sections;
    std::optional<QUuid> scrollTarget;
    std::function<void()> clearScrollTarget; // sets the editor's scroll target back to none
    ChartBridgeActions actions;
};

// The application's end of the chart bridge: loads the page once, then brings it in place to every
// new layout (reloading only after a failed load), keeps the zoom, the lit beat and the scroll
// target in step with the editor, and turns page messages into editor actions. Main thread only.
class ChartWebViewCoordinator : public QObject {
    Q_OBJECT
public:
    using PageRenderer =
        std::function<QString(const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &)>;

    using PartsRenderer = std::function<ChartHTMLRenderer::PageParts(
        const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &)>;

    // The renderers default to the editable chart page and its parts.
    explicit ChartWebViewCoordinator(PageRenderer renderer = {}, QObject *parent = nullptr);

    void setRenderer(PageRenderer renderer)
    {
        m_renderer = std::move(renderer);
        m_pageMatchesParts = false;
    }
    void setPartsRenderer(PartsRenderer renderer) { m_partsRenderer = std::move(renderer); }
    // A page renderer and a parts renderer that write the same page.
    void setMatchingRenderers(PageRenderer page, PartsRenderer parts)
    {
        m_renderer = std::move(page);
        m_partsRenderer = std::move(parts);
        m_pageMatchesParts = true;
    }
    // The web view, or none once it has gone away.
    void setHost(ChartPageHost *host) { m_host = host; }

    void update(const ChartWebViewRecord &record);
    // The page load ended. A failed load counts as finished too, and forgets the structure so
    // that the next update loads the page again.
    void didFinish(bool succeeded);
    // One message from the page; ignored unless a page of ours has finished loading. While the
    // next one loads, the shown page still speaks for the user (a field left just now commits).
    // After an edit the edited part is sent again on the next turn: the page holds what was
    // typed, which the editor may have stored otherwise or not at all.
    void receive(const QVariant &body);

    void refresh();
    void setLit(const std::optional<ChartLitBeat> &lit);

    static double zoomFor(double paneWidth);

    std::optional<std::int64_t> loadedStructure() const { return m_loadedStructure; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> lastLit() const { return m_lastLit; }
    bool isPageLoaded() const { return m_pageLoaded; }

private:
    bool showsCurrentContent() const;
    void patch();

    PageRenderer m_renderer;
    PartsRenderer m_partsRenderer;
    ChartPageHost *m_host = nullptr;
    ChartWebViewRecord m_parent;
    std::optional<std::int64_t> m_loadedStructure;
    std::int64_t m_shownRevision = 0;
    // What the page was last brought to; none when only the whole page is known to be current.
    std::optional<ChartHTMLRenderer::PageParts> m_shown;
    // What the page now loading was written from, for its parts once it has loaded.
    std::optional<ChartA4Layout> m_loadedLayout;
    ChartHTMLRenderer::SectionTitles m_loadedSections;
    // After an edit: the page holds what was typed there, so the edited field's part is sent
    // even when it equals what the page was last brought to.
    bool m_recheck = false;
    bool m_recheckHeading = false;  // the heading fields and the notes
    QStringList m_recheckMeasures;  // uuid texts
    bool m_pageMatchesParts = true; // the page renderer writes what the parts renderer gives
    bool m_isLoading = false;
    bool m_pageLoaded = false;
    bool m_showsOurPage = false; // the last load that finished succeeded
    std::optional<QString> m_lastLit;
};

} // namespace brisola
