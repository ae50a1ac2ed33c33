#pragma once

#include "reader/PDFBeatLocation.h"
#include "reader/PDFPageGeometry.h"
#include "reader/PDFPageRenderer.h"
#include "reader/PDFReadLimits.h"
#include "reader/PDFScoreLayout.h"
#include "reader/PDFStaffSystem.h"
#include "reader/ScoreAnnotations.h"
#include "reader/ScoreBeatList.h"
#include "reader/ScoreSection.h"
#include "reader/ScoreSectionsModel.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSet>
#include <QThreadPool>
#include <QTransform>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace brisola {

// The score's pages, continuous and vertical (two side by side in two-page mode), fitted to the
// width, with the reader's marks drawn over them in page points and its own mouse handling: a
// click on a beat asks to play from it, section boxes move and resize, the cursor follows the
// sounding beat. The file is read (pages, staves, rendered pages) only in the PDF page helper,
// whose memory and time are bounded, from off the main thread: its pages and staves once per file
// and modification time within a time budget, and pages drawn in tiles at the screen's resolution,
// only those the view shows and a little around them, whatever the size of the page. Reads still
// under way when the view goes or the file changes are cancelled.
class ScorePageView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool twoPageMode READ twoPageMode WRITE setTwoPageMode NOTIFY twoPageModeChanged)
    Q_PROPERTY(int zoomStep READ zoomStep WRITE setZoomStep NOTIFY zoomStepChanged)
    Q_PROPERTY(QVariant beats READ beatsValue WRITE setBeatsValue NOTIFY beatsChanged)
    // Upper-case UUID text; empty: no beat sounds.
    Q_PROPERTY(
        QString activeBeatId READ activeBeatIdText WRITE setActiveBeatIdText NOTIFY activeBeatIdChanged)
    Q_PROPERTY(brisola::ScoreSectionsModel *sections READ sections WRITE setSections NOTIFY sectionsChanged)
    // -1: none. Cleared on the next event-loop turn once the view has turned there.
    Q_PROPERTY(int requestedPage READ requestedPage WRITE setRequestedPage NOTIFY requestedPageChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageCountChanged)
    Q_PROPERTY(double contentY READ contentY NOTIFY scrolled)
    Q_PROPERTY(double contentX READ contentX NOTIFY scrolled)
    Q_PROPERTY(bool autoScales READ autoScales NOTIFY layoutChanged)
    Q_PROPERTY(double pageScale READ pageScale NOTIFY layoutChanged)
    // True while the file is being read or its staves looked for.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Why the file cannot be shown (locked, damaged, not a PDF); empty while it can, or is loading.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    // What the reader could not do with a file it shows (read every page's staves within the
    // document's budgets); empty when there is nothing to say.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    enum class ResizeCorner { topLeft, topRight, bottomLeft, bottomRight };

    // One zoom step multiplies the fitted scale by this.
    static constexpr double zoomFactor = 1.4142135623730951;
    static constexpr double pagePadding = 12;
    static constexpr double pageGap = 12;
    // Pages are rendered in tiles of tileSize rows of device pixels that span the page's width up
    // to maxTileWidth, so that a score fitted to the width is only ever cut across; a wider page is
    // cut into columns of tileSize as well.
    static constexpr int tileSize = 512;
    static constexpr int maxTileWidth = 4096;
    // Rendered tiles kept, in bytes: what a 1440 x 900 window shows at twice the pixel density
    // (2880 x 1800 x 4 bytes, about 20 MiB) and as much again around it, ready for scrolling. The
    // tiles on screen always stay, whatever the window's size.
    static constexpr qint64 renderCacheBytes = 48LL * 1024 * 1024;

    explicit ScorePageView(QQuickItem *parent = nullptr);
    ~ScorePageView() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    bool twoPageMode() const { return m_twoPageMode; }
    void setTwoPageMode(bool on);
    int zoomStep() const { return m_zoomStep; }
    void setZoomStep(int step);
    QVariant beatsValue() const { return QVariant::fromValue(m_beats); }
    void setBeatsValue(const QVariant &beats);
    void setBeats(const ScoreBeatList &beats);
    QString activeBeatIdText() const;
    void setActiveBeatIdText(const QString &id);
    void setActiveBeat(const std::optional<QUuid> &id);
    ScoreSectionsModel *sections() const { return m_sections; }
    void setSections(ScoreSectionsModel *sections);
    int requestedPage() const { return m_requestedPage; }
    void setRequestedPage(int page);
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return static_cast<int>(m_geometries.size()); }
    double contentY() const { return m_contentY; }
    double contentX() const { return m_contentX; }
    bool autoScales() const { return m_autoScales; }
    double pageScale() const { return m_scale; }
    bool loading() const { return m_loading; }
    QString problem() const { return m_problem; }
    QString notice() const { return m_notice; }
    // How much of a file is read; a change applies from the next reload.
    void setReadLimits(const PDFReadLimits &limits) { m_limits = limits; }
    // The page helper that reads the file and its limits (default: the installation's helper);
    // a change applies from the next reload.
    void setHelper(const QString &path, const PDFPageRenderer::Limits &limits);

    // Applies every input as one update: reload when the file or its time changed, zoom, section
    // boxes, beat layout, cursor, requested page. Each setter calls it; it compares before working.
    Q_INVOKABLE void applyInputs();

    // Where a new section box would go: 56 x 24 centred on the visible centre, 8 points inside
    // its page (the upper limit wins on a page too small for both).
    std::optional<ScoreSectionPlacement> visiblePlacement() const;
    // The page under an item point, the nearest one when none holds it; -1 without pages.
    int pageAt(QPointF itemPoint) const;
    QPointF toPage(int page, QPointF itemPoint) const;
    QPointF toItem(int page, QPointF pagePoint) const;
    // Scrolls by item pixels, clamped to the content.
    Q_INVOKABLE void scrollBy(double dx, double dy);
    void turnToPage(int page);

    const PDFPageAnnotations &annotations() const { return m_annotations; }
    const std::vector<PDFBeatLocation> &beatLocations() const { return m_locations; }
    std::optional<PDFBeatCursorAnnotation> beatCursor() const;
    int beatCursorPage() const { return m_cursorPage; }
    std::optional<PDFBeatHoverAnnotation> beatHover() const;
    std::optional<PDFBeatAnchorAnnotation> beatAnchor() const;
    int layoutRuns() const { return m_layoutRuns; }
    int documentOpens() const { return m_documentOpens; }
    // Background reads of a file's pages and staves (one per file and modification time).
    int parseRuns() const { return m_parseRuns; }
    bool isDragging() const { return m_drag.has_value(); }
    // Renders asked for and not yet back; none once everything wanted is drawn.
    int pendingRenders() const { return static_cast<int>(m_inFlight.size()); }
    // What is rendered of the page at the present scale: its tiles put together in an image of the
    // rectangle they span (what is not rendered in it is transparent); null when no tile of it is.
    QImage renderedImage(int page) const;
    // The bytes of the rendered tiles kept.
    qint64 renderedBytes() const;

    static std::optional<ResizeCorner> resizeCorner(QPointF point, const QRectF &rect);
    static QRectF resizedBounds(const QRectF &from, ResizeCorner corner, QPointF to);
    static Qt::CursorShape resizeCursor(ResizeCorner corner);
    // One page at pixelScale pixels a point (less for a page past the pixel budget), antialiased,
    // through the calling thread's own PDF page helper, which opens the file again when the key
    // changes. Null when the page cannot be rendered; `locked` tells whether a password is why.
    static QImage renderPageImage(const QString &path, const QString &key, int page, double pixelScale,
                                  bool *locked = nullptr);
    // Waits up to `milliseconds` for the reads of views that have gone to end; true once they have.
    static bool waitForReleasedReads(int milliseconds);

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void twoPageModeChanged();
    void zoomStepChanged();
    void beatsChanged();
    void activeBeatIdChanged();
    void sectionsChanged();
    void requestedPageChanged();
    void currentPageChanged();
    void pageCountChanged();
    void loadingChanged();
    void problemChanged();
    void noticeChanged();
    void scrolled();
    void layoutChanged();
    // The user clicked a beat box.
    void playBeat(const QString &beatId);
    // A placement was posted to the sections model (after layout, scroll, mouse move, turn).
    void visiblePlacementPosted();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    struct DragAction {
        bool resize = false;
        QUuid sectionID{};
        int page = 0;
        QPointF grabOffset{};
        ResizeCorner corner = ResizeCorner::topLeft;
        QRectF startBounds{};
    };
    struct HitSection {
        SectionPDFAnnotation annotation;
        int page = 0;
        QPointF point{};
    };
    // A tile of a page drawn at `scale` device pixels a point: the one at (column, row) of the
    // page's grid of tiles.
    struct TileKey {
        int page = 0;
        int column = 0;
        int row = 0;
        double scale = 0;

        friend bool operator==(const TileKey &, const TileKey &) = default;
        friend size_t qHash(const TileKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.page, key.column, key.row, key.scale);
        }
    };
    struct WantedTile {
        TileKey key;
        QRect region;       // device pixels of the page drawn at the key's scale
        bool shown = false; // on screen, else around it
    };
    using StaffSystems = std::shared_ptr<const std::vector<PDFStaffSystem>>;
    // One file version read off the main thread.
    struct ParsedFile {
        std::vector<PDFPageGeometry> pages;
        bool pagesKnown = false;
        QString problem;             // why there are no pages
        bool systemsFound = false;   // detection has run, whatever it found
        bool systemsComplete = true; // every page was read for them within the document's budgets
        StaffSystems systems;        // the one copy, shared with the view while it shows this version
    };

    void reload();
    void startParse(const QString &key);
    void pagesRead(const QString &key, const std::vector<PDFPageGeometry> &pages, const QString &problem);
    void systemsRead(const QString &key, PDFScoreLayout::DocumentSystems &&read);
    void showPages(const ParsedFile &parsed);
    void setLoading(bool on);
    void setProblem(const QString &text);
    void setNotice(const QString &text);
    void resetOverlayCaches();
    void applyZoomStep(int step);
    void syncSections();
    void syncBeatMap();
    void showBeat(const std::optional<QUuid> &id);
    void relayout();
    double fitScale() const;
    void clampScroll();
    void updateCurrentPage();
    void postPlacement();
    QTransform pageToItem(int page) const;
    QRectF pageRectInItem(int page) const;

    std::optional<HitSection> hitSection(QPointF itemPoint) const;
    std::optional<QUuid> beatAt(QPointF itemPoint) const;
    void showBeatHover(const QUuid &id);
    void removeBeatHover();
    void showBeatAnchor(const QRectF &rect, const std::optional<PDFBeatLocation> &location, int page);
    void removeBeatAnchor();
    void updateCursor(QPointF itemPoint);

    double devicePixelRatio() const;
    QSize pagePixelSize(int page, double scale) const;
    QRect tileRegion(const TileKey &key) const;
    // The columns and rows of the page's tiles that cover `local` (device pixels of the page).
    QRect tilesCovering(int page, double scale, const QRectF &local) const;
    QRectF tileRectInItem(const TileKey &key) const;
    std::vector<WantedTile> wantedTiles() const;
    void scheduleRenders();
    void requestTile(const WantedTile &tile);
    void tileFinished(int generation, const TileKey &key, const QImage &image,
                      PDFPageRenderer::Status status);
    void trimTiles();
    void paintPage(QPainter *painter, int page, double dpr);

    QUrl m_source;
    bool m_twoPageMode = true;
    bool m_appliedTwoPageMode = true;
    int m_zoomStep = 0;
    int m_appliedZoomStep = 0;
    bool m_autoScales = true;
    double m_scale = 1;
    ScoreBeatList m_beats;
    std::optional<QUuid> m_activeBeat;
    QPointer<ScoreSectionsModel> m_sections;
    int m_requestedPage = -1;
    bool m_requestClearPosted = false;
    int m_currentPage = 0;

    bool m_loaded = false;
    QString m_loadedPath;
    QDateTime m_loadedModified;
    QString m_fileKey; // path and modification time of the version shown
    int m_documentOpens = 0;
    int m_parseRuns = 0;
    bool m_loading = false;
    QString m_problem;
    QString m_notice;
    PDFReadLimits m_limits{};
    QString m_helperPath;
    PDFPageRenderer::Limits m_helperLimits{};
    // Set to end the reads they were given: of the version being parsed, of the renders asked for.
    std::shared_ptr<std::atomic_bool> m_parseCancel;
    QString m_parsingKey;
    std::shared_ptr<std::atomic_bool> m_renderCancel;
    QHash<QString, ParsedFile> m_parsed; // by file key, the last few
    bool m_systemsReady = false;
    int m_generation = 0;
    std::vector<PDFPageGeometry> m_geometries;
    std::vector<QRectF> m_pageRects; // content pixels at the current scale
    QSizeF m_contentSize;
    double m_contentX = 0;
    double m_contentY = 0;

    PDFPageAnnotations m_annotations;
    StaffSystems m_staffSystems;
    std::vector<PDFBeatLocation> m_locations;
    QHash<QUuid, std::size_t> m_locationIndex;
    std::vector<QUuid> m_mappedBeatIDs;
    std::vector<ScoreSection> m_syncedSections;
    int m_cursorPage = -1;
    int m_hoverPage = -1;
    int m_anchorPage = -1;
    int m_layoutRuns = 0;

    std::optional<DragAction> m_drag;
    bool m_consumesMouseUp = false;

    QHash<TileKey, QImage> m_tiles;
    QSet<TileKey> m_inFlight;
    QSet<int> m_failedPages; // pages of this version the helper could not draw
    std::unique_ptr<QThreadPool> m_renderPool;
    std::unique_ptr<QThreadPool> m_parsePool;
};

} // namespace brisola
