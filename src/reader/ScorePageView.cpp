/*
 * Shows a PDF's pages in one or two columns inside a Qt Quick item, paints them from rendered
 * tiles, and draws the reader's marks over them. Every input setter ends in applyInputs, which
 * reloads when the file's path or modification time changes. It then applies the zoom step,
 * rebuilds section boxes and the beat layout, moves the playback cursor and asks for renders. Page
 * geometry and staff systems are read on a one-thread pool, and tiles are rendered on a two-thread
 * pool, each task through a page helper. Results return by queued calls and are dropped when their
 * file key or generation is no longer current.
 */
#include "reader/ScorePageView.h"

#include "core/UuidText.h"
#include "reader/PDFBeatLayout.h"
#include "reader/PDFPageHelperProtocol.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLineF>
#include <QPainter>
#include <QQuickWindow>
#include <QRunnable>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace brisola {

namespace {

// Size of the spot offered for a new section, and its least distance from the page box's edges, in
// page points; see visiblePlacement.
constexpr double placementWidth = 56;
constexpr double placementHeight = 24;
constexpr double placementInset = 8;
// How far outside a section box, in page points, a press or hover still reaches it.
constexpr double sectionHitMargin = 10;
// Tiles rendered at once, one page helper each.
constexpr int renderThreads = 2;

// Copies the first mark of that kind in the page's list; a page that is not there, such as -1, has
// an empty list and gives nothing.
template <typename Kind> std::optional<Kind> findMark(const PDFPageAnnotations &marks, int page)
{
    for (const PDFPageAnnotation &a : marks.annotations(page))
        if (const Kind *mark = std::get_if<Kind>(&a))
            return *mark;
    return std::nullopt;
}

// Drops every mark of that kind from one page; a page that is not there, such as -1 when no mark
// was placed, is left alone.
template <typename Kind> void removeMarks(PDFPageAnnotations &marks, int page)
{
    if (std::vector<PDFPageAnnotation> *list = marks.editableAnnotations(page))
        std::erase_if(*list, [](const PDFPageAnnotation &a) { return std::holds_alternative<Kind>(a); });
}

QPointF eventPoint(const QSinglePointEvent *event)
{
    return event->position();
}

const auto lockedText = QStringLiteral("It is protected by a password.");
const auto unreadableText = QStringLiteral("The file is damaged or is not a PDF.");
const auto tooLargeText = QStringLiteral("Reading it takes more memory or time than the reader allows.");
const auto missingHelperText = QStringLiteral(
    "The part of Brisola that reads PDF pages is missing. Installing Brisola again restores it.");
const auto partlyReadText = QStringLiteral(
    "Not all of its pages could be read: reading them takes more memory or time than the reader allows.");

QString problemText(PDFPageRenderer::Status status)
{
    // Any status not named here gets the unreadable-file text.
    switch (status) {
    case PDFPageRenderer::Status::locked:
        return lockedText;
    case PDFPageRenderer::Status::failed:
        return tooLargeText;
    case PDFPageRenderer::Status::missing:
        return missingHelperText;
    default:
        return unreadableText;
    }
}

// One helper per render thread and helper configuration, kept while the thread lives.
PDFPageRenderer &threadRenderer(const QString &helperPath, const PDFPageRenderer::Limits &limits)
{
    // Each pool thread keeps its own helper; a different path or limits replace it, which destroys
    // the previous helper on that thread.
    thread_local std::unique_ptr<PDFPageRenderer> renderer;
    if (!renderer || renderer->helperPath() != helperPath || !(renderer->limits() == limits))
        renderer = std::make_unique<PDFPageRenderer>(helperPath, limits);
    return *renderer;
}

// Sets the shared flag, which every task holding the same pointer sees; a null pointer is ignored.
void cancel(const std::shared_ptr<std::atomic_bool> &flag)
{
    if (flag)
        *flag = true;
}

// Pools whose tasks may still be waiting on a helper are let go without blocking the caller (their
// reads were cancelled); they are deleted once idle, and the application waits for the rest as it
// ends, before the PDF libraries' own statics go away under a task still using them.
class ReleasedPools {
public:
    static void add(std::unique_ptr<QThreadPool> pool)
    {
        // The drain is registered once per process, on the first pool let go, as a routine run
        // while the application ends.
        static std::once_flag drainAtExit;
        std::call_once(drainAtExit, [] { qAddPostRoutine(&ReleasedPools::drain); });
        // Queued tasks that have not started are dropped, so only running tasks keep the pool
        // busy.
        pool->clear();
        const std::lock_guard lock(s_mutex);
        // Pools with no running thread are deleted now, under the lock, so the list holds only
        // busy pools and the new one.
        std::erase_if(s_pools,
                      [](const std::unique_ptr<QThreadPool> &p) { return p->activeThreadCount() == 0; });
        s_pools.push_back(std::move(pool));
    }

    static bool wait(int milliseconds)
    {
        // The pointers are copied under the lock and the waiting is done without it, so add is not
        // blocked meanwhile.
        std::vector<QThreadPool *> pools;
        {
            const std::lock_guard lock(s_mutex);
            for (const std::unique_ptr<QThreadPool> &pool : s_pools)
                pools.push_back(pool.get());
        }
        // One deadline serves all pools: each pool waits only for the time still left, and the
        // first pool not done by then makes the result false.
        const QDeadlineTimer deadline(milliseconds);
        for (QThreadPool *pool : pools)
            if (!pool->waitForDone(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
                return false;
        return true;
    }

private:
    static void drain()
    {
        // A read still under way is cancelled rather than waited for.
        PDFPageRenderer::cancelAll();
        // The pools are taken out under the lock and then waited for, with no time limit, after
        // the lock is released.
        std::vector<std::unique_ptr<QThreadPool>> pools;
        {
            const std::lock_guard lock(s_mutex);
            pools.swap(s_pools);
        }
        for (const std::unique_ptr<QThreadPool> &pool : pools)
            pool->waitForDone();
    }

    static inline std::mutex s_mutex;
    static inline std::vector<std::unique_ptr<QThreadPool>> s_pools;
};

void releaseWithoutWaiting(std::unique_ptr<QThreadPool> &pool)
{
    // A pool already released is null and is ignored; after this call the member is null.
    if (pool)
        ReleasedPools::add(std::move(pool));
}

// How far apart two rectangles are; 0 when they meet.
double distanceBetween(const QRectF &a, const QRectF &b)
{
    // A gap on each axis, zero where the spans overlap: a right edge at 10 and a left edge at 13,
    // on overlapping rows, give 3.
    const double dx = std::max({a.left() - b.right(), 0.0, b.left() - a.right()});
    const double dy = std::max({a.top() - b.bottom(), 0.0, b.top() - a.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

// Renders a whole page on the calling thread, through that thread's kept helper with the default
// path and limits; locked is written only when a pointer is given.
QImage ScorePageView::renderPageImage(const QString &path, const QString &key, int page, double pixelScale,
                                      bool *locked)
{
    const PDFPageRenderer::Image result =
        threadRenderer(PDFPageRenderer::defaultHelperPath(), {}).render(path, key, page, pixelScale);
    if (locked)
        *locked = result.status == PDFPageRenderer::Status::locked;
    return result.image;
}

bool ScorePageView::waitForReleasedReads(int milliseconds)
{
    return ReleasedPools::wait(milliseconds);
}

ScorePageView::ScorePageView(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_helperPath(PDFPageRenderer::defaultHelperPath()),
      m_renderCancel(std::make_shared<std::atomic_bool>(false)),
      m_renderPool(std::make_unique<QThreadPool>()), m_parsePool(std::make_unique<QThreadPool>())
{
    // Two tiles render at once, while the single parse thread reads documents one after another.
    m_renderPool->setMaxThreadCount(renderThreads);
    m_parsePool->setMaxThreadCount(1);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setFlag(ItemClipsChildrenToShape, true);
    setFillColor(Qt::white);
    setCursor(Qt::ArrowCursor);
}

ScorePageView::~ScorePageView()
{
    // A render or a read in flight is cancelled (its helper killed) and then finds this view gone.
    cancel(m_parseCancel);
    // Both flags are set before the pools are let go, so running tasks end early; tasks still
    // queued are dropped by ReleasedPools::add.
    cancel(m_renderCancel);
    releaseWithoutWaiting(m_renderPool);
    releaseWithoutWaiting(m_parsePool);
}

// Each setter below returns on an unchanged value; otherwise it stores the value, emits its signal
// and runs applyInputs.
void ScorePageView::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    applyInputs();
}

// Only stored: reads and renders started after this capture the new path and limits, and a render
// thread replaces its helper when it next runs.
void ScorePageView::setHelper(const QString &path, const PDFPageRenderer::Limits &limits)
{
    m_helperPath = path;
    m_helperLimits = limits;
}

void ScorePageView::setTwoPageMode(bool on)
{
    if (on == m_twoPageMode)
        return;
    m_twoPageMode = on;
    emit twoPageModeChanged();
    applyInputs();
}

void ScorePageView::setZoomStep(int step)
{
    if (step == m_zoomStep)
        return;
    m_zoomStep = step;
    emit zoomStepChanged();
    applyInputs();
}

void ScorePageView::setBeatsValue(const QVariant &beats)
{
    // A variant that does not hold a beat list gives an empty list.
    setBeats(beats.value<ScoreBeatList>());
}

void ScorePageView::setBeats(const ScoreBeatList &beats)
{
    if (beats == m_beats)
        return;
    m_beats = beats;
    emit beatsChanged();
    applyInputs();
}

QString ScorePageView::activeBeatIdText() const
{
    return m_activeBeat ? uuidText(*m_activeBeat) : QString();
}

void ScorePageView::setActiveBeatIdText(const QString &id)
{
    // A text that is not a UUID parses to the null UUID and clears the active beat.
    const QUuid uuid(id);
    setActiveBeat(uuid.isNull() ? std::nullopt : std::optional<QUuid>(uuid));
}

void ScorePageView::setActiveBeat(const std::optional<QUuid> &id)
{
    if (id == m_activeBeat)
        return;
    m_activeBeat = id;
    emit activeBeatIdChanged();
    applyInputs();
}

void ScorePageView::setSections(ScoreSectionsModel *sections)
{
    if (sections == m_sections)
        return;
    // Only this view's connections to the old model are cut; the new model's sectionsChanged
    // reruns applyInputs.
    if (m_sections)
        disconnect(m_sections, nullptr, this, nullptr);
    m_sections = sections;
    if (m_sections)
        connect(m_sections, &ScoreSectionsModel::sectionsChanged, this, &ScorePageView::applyInputs);
    emit sectionsChanged();
    applyInputs();
}

void ScorePageView::setRequestedPage(int page)
{
    // Any negative page is stored as -1, which means no request.
    if (page < 0)
        page = -1;
    if (page == m_requestedPage)
        return;
    m_requestedPage = page;
    emit requestedPageChanged();
    applyInputs();
}

void ScorePageView::applyInputs()
{
    // Until the component is complete, inputs are only stored.
    if (!isComponentComplete())
        return;
    if (m_twoPageMode != m_appliedTwoPageMode) {
        // A change of columns returns to the fitted scale with no zoom steps applied, so the QML
        // step is applied anew below.
        m_appliedTwoPageMode = m_twoPageMode;
        m_autoScales = true;
        m_appliedZoomStep = 0;
        relayout();
    }

    // An unreadable file is tried again only when its address or its time changes.
    const QString path = m_source.isLocalFile() ? m_source.toLocalFile() : m_source.toString();
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    // m_loaded is false only before the first load.
    if (!m_loaded || path != m_loadedPath || modified != m_loadedModified) {
        m_loadedPath = path;
        m_loadedModified = modified;
        reload();
    }

    // Comes after any reload, since showPages resets the applied step to 0 and the scale to the
    // fitted one.
    applyZoomStep(m_zoomStep);
    syncSections();
    syncBeatMap();
    showBeat(m_activeBeat);

    // A requested page is turned to once: the flag stops later rounds from turning again until the
    // queued call clears the request.
    if (m_requestedPage >= 0 && m_requestedPage < pageCount() && !m_requestClearPosted) {
        turnToPage(m_requestedPage);
        postPlacement();
        m_requestClearPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_requestClearPosted = false;
                setRequestedPage(-1);
            },
            Qt::QueuedConnection);
    }
    // Only what changed is painted again: an update comes with every tick of the player.
    scheduleRenders();
}

void ScorePageView::reload()
{
    // Beat marks, their layout, the staff systems and the synced sections are forgotten, so the
    // next round rebuilds them for this file.
    resetOverlayCaches();
    m_loaded = true;
    if (!m_loadedPath.isEmpty())
        ++m_documentOpens;
    // A new generation makes tileFinished drop every tile still coming from before.
    ++m_generation;
    m_renderPool->clear();
    // Queued renders are dropped and running ones cancelled through the old flag; new tasks get a
    // fresh flag.
    cancel(m_renderCancel);
    m_renderCancel = std::make_shared<std::atomic_bool>(false);
    m_tiles.clear();
    m_inFlight.clear();
    m_failedPages.clear();
    m_systemsReady = false;
    // The cache key joins the path and the modification time in milliseconds, or -1 when the time
    // is unknown, so a rewritten file gets a new key.
    m_fileKey =
        m_loadedPath.isEmpty()
            ? QString()
            : m_loadedPath + QLatin1Char('\n') +
                  QString::number(m_loadedModified.isValid() ? m_loadedModified.toMSecsSinceEpoch() : -1);
    // A version no longer shown is not read on: its read is cancelled and forgotten.
    if (m_parseCancel && !*m_parseCancel && m_parsingKey != m_fileKey) {
        cancel(m_parseCancel);
        // Only a read that had not yet found its staves is forgotten; a finished one stays cached.
        const auto unfinished = m_parsed.constFind(m_parsingKey);
        if (unfinished != m_parsed.constEnd() && !unfinished->systemsFound)
            m_parsed.erase(unfinished);
    }
    setProblem({});
    setNotice({});
    // The old pages go at once; the empty record has pagesKnown false, so no problem is shown
    // while waiting.
    showPages(ParsedFile{});
    if (m_fileKey.isEmpty()) {
        setLoading(false);
        return;
    }
    const auto parsed = m_parsed.constFind(m_fileKey);
    // Not cached: a read starts, and the view shows it is loading until the staves arrive.
    if (parsed == m_parsed.constEnd()) {
        startParse(m_fileKey);
        setLoading(true);
        return;
    }
    // Cached pages are shown at once, though their staves may still be on their way.
    if (parsed->pagesKnown)
        showPages(*parsed);
    m_systemsReady = parsed->systemsFound;
    m_staffSystems = parsed->systems;
    if (parsed->systemsFound && !parsed->systemsComplete)
        setNotice(partlyReadText);
    // A read of this version may still be under way; its results arrive by key.
    setLoading(!parsed->systemsFound);
}

void ScorePageView::showPages(const ParsedFile &parsed)
{
    // A new annotation set sized to the page count drops every mark, section boxes included.
    m_geometries = parsed.pages;
    m_annotations = PDFPageAnnotations(pageCount());
    // Pages known but none found shows the read's problem, or the unreadable-file text when the
    // read gave none.
    if (parsed.pagesKnown && parsed.pages.empty())
        setProblem(parsed.problem.isEmpty() ? unreadableText : parsed.problem);
    emit pageCountChanged();
    // Every new page list starts fitted, with no zoom step, scrolled to the top, on page 0.
    m_autoScales = true;
    m_appliedZoomStep = 0;
    m_contentX = 0;
    m_contentY = 0;
    relayout();
    if (m_currentPage != 0) {
        m_currentPage = 0;
        emit currentPageChanged();
    }
    emit scrolled();
}

void ScorePageView::startParse(const QString &key)
{
    ++m_parseRuns;
    // Only the last few versions are remembered; the one being read gets its place now.
    if (m_parsed.size() >= 4)
        m_parsed.clear();
    // The key is entered before the read starts, because pagesRead and systemsRead drop results
    // whose key is missing.
    m_parsed.insert(key, ParsedFile{});
    m_parsingKey = key;
    m_parseCancel = std::make_shared<std::atomic_bool>(false);
    const QString path = m_loadedPath;
    const PDFReadLimits limits = m_limits;
    // The task copies what it needs and reaches the view only through this guarded pointer, which
    // reads null once the view is destroyed.
    QPointer<ScorePageView> self(this);
    m_parsePool->start([self, path, key, limits, helper = m_helperPath, helperLimits = m_helperLimits,
                        cancelled = m_parseCancel] {
        // Every part of the file is read in the page helper, within the document's time.
        PDFPageRenderer reader(helper, helperLimits);
        // The read is tied to the shared flag, which reload and the destructor set.
        reader.setCancelFlag(cancelled);
        // The document's time starts when the task runs, not when it was queued.
        reader.setDeadline(QDeadlineTimer(limits.maxDocumentMilliseconds));
        const PDFPageRenderer::Pages pages = reader.pages(path, key, limits.maxPages);
        // A cancelled read or a destroyed view posts nothing.
        if (pages.status == PDFPageRenderer::Status::cancelled || !self)
            return;
        const QString problem =
            pages.status == PDFPageRenderer::Status::ok ? QString() : problemText(pages.status);
        // Pages are posted before the staves are read, so they show while the longer read goes on;
        // queued calls to one object run in posting order, so pagesRead comes first.
        QMetaObject::invokeMethod(
            self.data(),
            [self, key, pages = pages.pages, problem] {
                if (self)
                    self->pagesRead(key, pages, problem);
            },
            Qt::QueuedConnection);
        // The staves are decoded and filtered here; the view takes them over without a copy.
        auto read = std::make_shared<PDFScoreLayout::DocumentSystems>();
        // With no pages the default result stands: no systems, and complete.
        if (!pages.pages.empty())
            *read = reader.systems(path, key, static_cast<int>(pages.pages.size()), limits);
        if (*cancelled || !self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, key, read] {
                if (self)
                    self->systemsRead(key, std::move(*read));
            },
            Qt::QueuedConnection);
    });
}

void ScorePageView::pagesRead(const QString &key, const std::vector<PDFPageGeometry> &pages,
                              const QString &problem)
{
    // A version forgotten while it was read is not brought back.
    if (!m_parsed.contains(key))
        return;
    // The result is cached for its key even while another version is shown, so returning to that
    // version needs no new read.
    ParsedFile &parsed = m_parsed[key];
    parsed.pages = pages;
    parsed.problem = problem;
    parsed.pagesKnown = true;
    // Only the version on screen is shown and reapplied.
    if (key != m_fileKey)
        return;
    showPages(parsed);
    applyInputs();
}

void ScorePageView::systemsRead(const QString &key, PDFScoreLayout::DocumentSystems &&read)
{
    if (!m_parsed.contains(key))
        return;
    ParsedFile &parsed = m_parsed[key];
    // The systems are moved into one shared constant list, held by both the cache and the view.
    parsed.systems = std::make_shared<const std::vector<PDFStaffSystem>>(std::move(read.systems));
    parsed.systemsFound = true;
    parsed.systemsComplete = read.complete;
    if (key != m_fileKey)
        return;
    m_staffSystems = parsed.systems;
    m_systemsReady = true;
    setNotice(read.complete ? QString() : partlyReadText);
    // The beats are laid out now that there is something to lay them on.
    m_mappedBeatIDs.clear();
    // Loading ends once the staves are known, however many were found.
    setLoading(false);
    applyInputs();
}

void ScorePageView::setLoading(bool on)
{
    // These three setters emit only when the value changes.
    if (on == m_loading)
        return;
    m_loading = on;
    emit loadingChanged();
}

void ScorePageView::setProblem(const QString &text)
{
    if (text == m_problem)
        return;
    m_problem = text;
    emit problemChanged();
}

void ScorePageView::setNotice(const QString &text)
{
    if (text == m_notice)
        return;
    m_notice = text;
    emit noticeChanged();
}

void ScorePageView::resetOverlayCaches()
{
    // Section marks are left here; clearing m_syncedSections below makes the next syncSections
    // rebuild them.
    m_annotations.removeAll<PDFBeatCursorAnnotation>();
    m_annotations.removeAll<PDFBeatHoverAnnotation>();
    m_annotations.removeAll<PDFBeatAnchorAnnotation>();
    m_cursorPage = m_hoverPage = m_anchorPage = -1;
    m_locations.clear();
    m_locationIndex.clear();
    m_mappedBeatIDs.clear();
    m_staffSystems.reset();
    m_syncedSections.clear();
}

void ScorePageView::applyZoomStep(int step)
{
    if (step == m_appliedZoomStep)
        return;
    m_autoScales = false;
    // The scale moves by one factor per step, counted from the last applied step: going from step
    // 0 to 2 multiplies it by zoomFactor twice. An explicit step also stops the fitting.
    m_scale *= std::pow(zoomFactor, step - m_appliedZoomStep);
    m_appliedZoomStep = step;
    relayout();
}

void ScorePageView::syncSections()
{
    // While a box is dragged, its mark is the one being moved, so the list is not rebuilt until
    // release.
    if (m_drag)
        return;
    static const std::vector<ScoreSection> none;
    const std::vector<ScoreSection> &sections = m_sections ? m_sections->sections() : none;
    if (sections == m_syncedSections)
        return;
    // With no pages the list is not recorded as synced, so the boxes are added once pages arrive.
    if (pageCount() == 0)
        return;
    m_annotations.removeAll<SectionPDFAnnotation>();
    addSectionAnnotations(sections, m_annotations);
    m_syncedSections = sections;
    update();
}

void ScorePageView::syncBeatMap()
{
    std::vector<QUuid> ids;
    ids.reserve(m_beats.size());
    for (const ResolvedChartBeat &beat : m_beats)
        ids.push_back(beat.id);
    // Only the beat IDs, in order, are compared; the same IDs keep the present layout.
    if (ids == m_mappedBeatIDs)
        return;
    // The staves are still being looked for: the beats are laid out when they are known.
    if (pageCount() == 0 || !m_systemsReady)
        return;
    // The cursor belongs to the old layout; showBeat puts it back from the new locations.
    removeMarks<PDFBeatCursorAnnotation>(m_annotations, m_cursorPage);
    m_cursorPage = -1;
    m_mappedBeatIDs = std::move(ids);
    static const std::vector<PDFStaffSystem> none;
    // With no staff systems, the layout is given an empty list.
    m_locations = PDFBeatLayout::locations(m_staffSystems ? *m_staffSystems : none, m_beats);
    m_locationIndex.clear();
    // Indexes each beat ID to its location; a repeated ID keeps the later location.
    for (std::size_t i = 0; i < m_locations.size(); ++i)
        m_locationIndex.insert(m_locations[i].beatID, i);
    ++m_layoutRuns;
    update();
}

void ScorePageView::showBeat(const std::optional<QUuid> &id)
{
    const std::optional<PDFBeatCursorAnnotation> cursor = beatCursor();
    // Nothing to do when the cursor already marks that beat, or when there is neither a beat nor a
    // cursor.
    if (cursor ? (id && *id == cursor->beatID) : !id)
        return;
    const auto found = id ? m_locationIndex.constFind(*id) : m_locationIndex.constEnd();
    if (found != m_locationIndex.constEnd() && m_annotations.hasPage(m_locations[*found].pageIndex)) {
        const PDFBeatLocation &box = m_locations[*found];
        // A bar 1.25 wide, centred on the beat box's left edge: a box starting at 100 gives 99.375
        // to 100.625.
        const QRectF bar(box.bounds.left() - 0.625, box.bounds.top(), 1.25, box.bounds.height());
        // On the same page the mark is changed in place and the view does not scroll; a move to
        // another page turns to that page.
        if (m_cursorPage == box.pageIndex) {
            for (PDFPageAnnotation &a : *m_annotations.editableAnnotations(m_cursorPage))
                if (auto *mark = std::get_if<PDFBeatCursorAnnotation>(&a)) {
                    mark->beatID = box.beatID;
                    mark->bounds = bar;
                }
        } else {
            removeMarks<PDFBeatCursorAnnotation>(m_annotations, m_cursorPage);
            m_annotations.add(box.pageIndex, PDFBeatCursorAnnotation{box.beatID, bar, false});
            m_cursorPage = box.pageIndex;
            if (m_currentPage != box.pageIndex)
                turnToPage(box.pageIndex);
        }
        update();
        return;
    }
    // An unknown beat, or one on a page the document lacks, removes the cursor.
    removeMarks<PDFBeatCursorAnnotation>(m_annotations, m_cursorPage);
    m_cursorPage = -1;
    update();
}

std::optional<PDFBeatCursorAnnotation> ScorePageView::beatCursor() const
{
    return findMark<PDFBeatCursorAnnotation>(m_annotations, m_cursorPage);
}

std::optional<PDFBeatHoverAnnotation> ScorePageView::beatHover() const
{
    return findMark<PDFBeatHoverAnnotation>(m_annotations, m_hoverPage);
}

std::optional<PDFBeatAnchorAnnotation> ScorePageView::beatAnchor() const
{
    return findMark<PDFBeatAnchorAnnotation>(m_annotations, m_anchorPage);
}

double ScorePageView::fitScale() const
{
    // The widest row at scale 1, of one or two pages side by side, must fit the width less padding
    // and gaps: a row 600 wide with 900 available gives 0.75.
    const int columns = m_twoPageMode ? 2 : 1;
    double widest = 0;
    for (std::size_t row = 0; row < m_geometries.size(); row += static_cast<std::size_t>(columns)) {
        double rowWidth = 0;
        for (std::size_t i = row; i < std::min(m_geometries.size(), row + static_cast<std::size_t>(columns));
             ++i)
            rowWidth += m_geometries[i].displayedSize().width();
        widest = std::max(widest, rowWidth);
    }
    // A single page in two-page mode keeps the width of two, as its neighbours would.
    if (m_twoPageMode && m_geometries.size() == 1)
        widest *= 2;
    const double available = width() - 2 * pagePadding - (columns - 1) * pageGap;
    // With no pages or no room, the scale stays 1.
    if (widest <= 0 || available <= 0)
        return 1;
    return available / widest;
}

void ScorePageView::relayout()
{
    if (m_autoScales)
        m_scale = fitScale();
    const int columns = m_twoPageMode ? 2 : 1;
    m_pageRects.assign(m_geometries.size(), QRectF());
    // Rows are stacked down from the top padding, each as tall as its tallest page, with a gap
    // between rows.
    double y = pagePadding;
    double contentWidth = 0;
    for (std::size_t row = 0; row < m_geometries.size(); row += static_cast<std::size_t>(columns)) {
        const std::size_t end = std::min(m_geometries.size(), row + static_cast<std::size_t>(columns));
        double rowWidth = 0;
        double rowHeight = 0;
        for (std::size_t i = row; i < end; ++i) {
            const QSizeF size = m_geometries[i].displayedSize() * m_scale;
            rowWidth += size.width() + (i > row ? pageGap : 0);
            rowHeight = std::max(rowHeight, size.height());
        }
        // Rows are centred while they fit; a zoomed row starts at the padding and scrolls.
        double x = std::max(pagePadding, (width() - rowWidth) / 2);
        for (std::size_t i = row; i < end; ++i) {
            const QSizeF size = m_geometries[i].displayedSize() * m_scale;
            m_pageRects[i] = QRectF(QPointF(x, y), size);
            x += size.width() + pageGap;
        }
        // The content width is the right edge of the widest row plus the padding.
        contentWidth = std::max(contentWidth, x - pageGap + pagePadding);
        y += rowHeight + pageGap;
    }
    // With no pages the content has no height, so nothing scrolls.
    m_contentSize = QSizeF(contentWidth, m_geometries.empty() ? 0 : y - pageGap + pagePadding);
    // The pages have moved, so the scroll, the current page, the placement and the wanted tiles
    // are all brought up to date.
    clampScroll();
    updateCurrentPage();
    emit layoutChanged();
    postPlacement();
    scheduleRenders();
    update();
}

void ScorePageView::clampScroll()
{
    // Content smaller than the view clamps the scroll to 0.
    m_contentX = std::clamp(m_contentX, 0.0, std::max(0.0, m_contentSize.width() - width()));
    m_contentY = std::clamp(m_contentY, 0.0, std::max(0.0, m_contentSize.height() - height()));
}

void ScorePageView::scrollBy(double dx, double dy)
{
    const double x = m_contentX;
    const double y = m_contentY;
    m_contentX += dx;
    m_contentY += dy;
    clampScroll();
    // A scroll that clamping undoes emits nothing and asks for nothing.
    if (x == m_contentX && y == m_contentY)
        return;
    emit scrolled();
    updateCurrentPage();
    postPlacement();
    scheduleRenders();
    update();
}

void ScorePageView::turnToPage(int page)
{
    if (page < 0 || page >= static_cast<int>(m_pageRects.size()))
        return;
    // Scrolls so that the page's top sits at the padding, as far as clamping allows.
    scrollBy(0, m_pageRects[static_cast<std::size_t>(page)].top() - pagePadding - m_contentY);
    if (m_currentPage != page && pageAt(QPointF(width() / 2, height() / 2)) != page) {
        // The last rows cannot scroll to the top; they still become the current page.
        m_currentPage = page;
        emit currentPageChanged();
    }
}

void ScorePageView::updateCurrentPage()
{
    // The page under or nearest the view's centre; this is -1 only when there are no pages.
    const int page = pageAt(QPointF(width() / 2, height() / 2));
    if (page >= 0 && page != m_currentPage) {
        m_currentPage = page;
        emit currentPageChanged();
    }
}

QRectF ScorePageView::pageRectInItem(int page) const
{
    if (page < 0 || page >= static_cast<int>(m_pageRects.size()))
        return {};
    // Content coordinates less the scroll.
    return m_pageRects[static_cast<std::size_t>(page)].translated(-m_contentX, -m_contentY);
}

int ScorePageView::pageAt(QPointF itemPoint) const
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(m_pageRects.size()); ++i) {
        const QRectF r = pageRectInItem(i);
        // A page containing the point wins at once; otherwise the nearest page by edge distance
        // wins, and the earlier page wins a tie.
        if (r.contains(itemPoint))
            return i;
        const double dx = std::max({r.left() - itemPoint.x(), 0.0, itemPoint.x() - r.right()});
        const double dy = std::max({r.top() - itemPoint.y(), 0.0, itemPoint.y() - r.bottom()});
        const double distance = std::hypot(dx, dy);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QTransform ScorePageView::pageToItem(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const PDFPageGeometry &g = m_geometries[static_cast<std::size_t>(page)];
    const QRectF r = pageRectInItem(page);
    // Page space goes through the geometry's toDisplayed, is scaled, and is placed at the page
    // rectangle's corner.
    const auto map = [&](QPointF user) { return r.topLeft() + g.toDisplayed(user) * m_scale; };
    const QPointF o = map(QPointF(0, 0));
    const QPointF ex = map(QPointF(1, 0)) - o;
    const QPointF ey = map(QPointF(0, 1)) - o;
    // The images of the origin and of the two unit points give the transform's translation and its
    // columns.
    return QTransform(ex.x(), ex.y(), ey.x(), ey.y(), o.x(), o.y());
}

QPointF ScorePageView::toPage(int page, QPointF itemPoint) const
{
    // For a page out of range, both directions use the identity.
    return pageToItem(page).inverted().map(itemPoint);
}

QPointF ScorePageView::toItem(int page, QPointF pagePoint) const
{
    return pageToItem(page).map(pagePoint);
}

std::optional<ScoreSectionPlacement> ScorePageView::visiblePlacement() const
{
    if (pageCount() == 0)
        return std::nullopt;
    // The spot is centred in the view, on the page under the view's centre.
    const QPointF centre(width() / 2, height() / 2);
    int page = pageAt(centre);
    if (page < 0)
        page = m_currentPage;
    if (page < 0 || page >= pageCount())
        return std::nullopt;
    const QPointF c = toPage(page, centre);
    const QRectF box = m_geometries[static_cast<std::size_t>(page)].box;
    double x = c.x() - placementWidth / 2;
    double y = c.y() - placementHeight / 2;
    // Clamped into the page box with the inset, the upper bounds applied last: a centre at x 5
    // gives 5 - 28 = -23, raised to the box's left plus 8.
    x = std::max(x, box.left() + placementInset);
    y = std::max(y, box.top() + placementInset);
    x = std::min(x, box.right() - placementWidth - placementInset);
    y = std::min(y, box.bottom() - placementHeight - placementInset);
    return ScoreSectionPlacement{page, QRectF(x, y, placementWidth, placementHeight)};
}

void ScorePageView::postPlacement()
{
    const std::optional<ScoreSectionPlacement> placement = visiblePlacement();
    if (!placement)
        return;
    // Every placement written is an update of the view's inputs, as any change of the screen is:
    // a file replaced on disk is reloaded by the next one.
    QMetaObject::invokeMethod(
        this,
        [this, p = *placement] {
            // Without a sections model, the placement is only announced.
            if (m_sections)
                m_sections->setVisiblePlacement(p);
            emit visiblePlacementPosted();
            applyInputs();
        },
        Qt::QueuedConnection);
}

void ScorePageView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only a change of size lays the pages out again; a move does not.
    if (newGeometry.size() != oldGeometry.size())
        relayout();
}

void ScorePageView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    // The pixel ratio, the window and visibility all change which tiles are wanted.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange ||
        change == ItemVisibleHasChanged) {
        scheduleRenders();
        update();
    }
}

double ScorePageView::devicePixelRatio() const
{
    // 1 when there is no window.
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

QSize ScorePageView::pagePixelSize(int page, double scale) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const QSizeF size = m_geometries[static_cast<std::size_t>(page)].displayedSize() * scale;
    // Past this the helper refuses the page (its coordinates would overflow): it is not drawn.
    if (!(size.width() > 0 && size.height() > 0) || size.width() > PDFPageHelperProtocol::maxRegionPageSide ||
        size.height() > PDFPageHelperProtocol::maxRegionPageSide)
        return {};
    // The 1e-6 keeps rounding noise from adding a pixel: 800.0000001 gives 800, and 800.3 gives
    // 801.
    return QSize(static_cast<int>(std::ceil(size.width() - 1e-6)),
                 static_cast<int>(std::ceil(size.height() - 1e-6)));
}

QRect ScorePageView::tileRegion(const TileKey &key) const
{
    const QSize pixels = pagePixelSize(key.page, key.scale);
    // A page no wider than maxTileWidth is cut into full-width strips, a wider one into tileSize
    // squares; tiles are clipped to the page, so the last row and column may be smaller.
    const int width = pixels.width() <= maxTileWidth ? pixels.width() : tileSize;
    const QRect tile(key.column * width, key.row * tileSize, width, tileSize);
    return tile & QRect(QPoint(0, 0), pixels);
}

QRect ScorePageView::tilesCovering(int page, double scale, const QRectF &local) const
{
    const QSize pixels = pagePixelSize(page, scale);
    if (pixels.isEmpty() || local.isEmpty())
        return {};
    const int width = pixels.width() <= maxTileWidth ? pixels.width() : tileSize;
    const auto span = [](double from, double to, int size, int count) {
        // first is clamped into the grid and end to at least first + 1, so a non-empty area always
        // covers one tile: with 512-wide tiles and 5 columns, 100 to 1100 gives columns 0 to 2.
        const int first = std::clamp(static_cast<int>(std::floor(from / size)), 0, count - 1);
        const int end = std::clamp(static_cast<int>(std::ceil(to / size)), first + 1, count);
        return std::pair(first, end);
    };
    const auto [firstColumn, endColumn] =
        span(local.left(), local.right(), width, (pixels.width() + width - 1) / width);
    const auto [firstRow, endRow] =
        span(local.top(), local.bottom(), tileSize, (pixels.height() + tileSize - 1) / tileSize);
    // Inclusive column and row ranges, as QRect stores them.
    return QRect(QPoint(firstColumn, firstRow), QPoint(endColumn - 1, endRow - 1));
}

QRectF ScorePageView::tileRectInItem(const TileKey &key) const
{
    const QRect region = tileRegion(key);
    // The tile was rendered at key.scale, which includes the pixel ratio, and is shown at m_scale:
    // at ratio 2, a 512-pixel tile covers 256 units of the item.
    const double factor = m_scale / key.scale;
    return QRectF(pageRectInItem(key.page).topLeft() + QPointF(region.topLeft()) * factor,
                  QSizeF(region.size()) * factor);
}

std::vector<ScorePageView::WantedTile> ScorePageView::wantedTiles() const
{
    std::vector<WantedTile> wanted;
    const double dpr = devicePixelRatio();
    const double scale = m_scale * dpr;
    // Nothing is wanted without a window, while hidden or of no size, with no file, or at a scale
    // that is zero or not finite.
    if (!window() || !isVisible() || width() <= 0 || height() <= 0 || m_fileKey.isEmpty() || !(scale > 0) ||
        !std::isfinite(scale))
        return wanted;
    const QRectF shown(0, 0, width(), height());
    // Half a screen above and below is drawn ahead, so that scrolling finds it ready.
    const QRectF around = shown.adjusted(0, -height() / 2, 0, height() / 2);
    std::vector<std::pair<double, WantedTile>> ranked;
    for (int page = 0; page < pageCount(); ++page) {
        const QRectF rect = pageRectInItem(page);
        const QRectF part = rect & around;
        if (part.isEmpty() || m_failedPages.contains(page))
            continue;
        const QRect tiles =
            tilesCovering(page, scale, QRectF((part.topLeft() - rect.topLeft()) * dpr, part.size() * dpr));
        for (int row = tiles.top(); row <= tiles.bottom(); ++row)
            for (int column = tiles.left(); column <= tiles.right(); ++column) {
                // The key's scale includes the pixel ratio, so a move to a screen with another
                // ratio asks for new tiles.
                WantedTile tile{{page, column, row, scale}, {}, false};
                tile.region = tileRegion(tile.key);
                const QRectF inItem = tileRectInItem(tile.key);
                tile.shown = inItem.intersects(shown);
                // What is shown first, from the centre out; then the nearest of the rest.
                const double rank = tile.shown ? QLineF(inItem.center(), shown.center()).length()
                                               : 1e12 + distanceBetween(inItem, shown);
                // The 1e12 offset ranks every off-screen tile after every shown one.
                ranked.emplace_back(rank, tile);
            }
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    qint64 bytes = 0;
    for (const auto &[rank, tile] : ranked) {
        // Four bytes a pixel.
        bytes += qint64(tile.region.width()) * tile.region.height() * 4;
        // What is shown is always wanted; the rest while it fits the budget.
        if (!tile.shown && bytes > renderCacheBytes)
            break;
        // Every shown tile ranks before the first tile that breaks the loop, so no shown tile is
        // left out.
        wanted.push_back(tile);
    }
    return wanted;
}

void ScorePageView::scheduleRenders()
{
    // At most renderThreads tiles are in flight, and with no file nothing is asked for.
    if (m_inFlight.size() >= renderThreads || m_loadedPath.isEmpty())
        return;
    for (const WantedTile &tile : wantedTiles()) {
        if (m_inFlight.size() >= renderThreads)
            break;
        // Wanted tiles are taken in rank order, skipping those cached or on their way.
        if (!m_tiles.contains(tile.key) && !m_inFlight.contains(tile.key))
            requestTile(tile);
    }
}

void ScorePageView::requestTile(const WantedTile &tile)
{
    // Marked in flight at once, so the next scheduling round does not ask for it again.
    m_inFlight.insert(tile.key);
    const QString path = m_loadedPath;
    const QString fileKey = m_fileKey;
    const int generation = m_generation;
    QPointer<ScorePageView> self(this);
    // The task captures the file key, generation and cancel flag of the moment, so a reload in
    // between can cancel the task or drop its result.
    m_renderPool->start([self, path, fileKey, generation, key = tile.key, region = tile.region,
                         helper = m_helperPath, helperLimits = m_helperLimits, cancelled = m_renderCancel] {
        PDFPageRenderer &renderer = threadRenderer(helper, helperLimits);
        renderer.setCancelFlag(cancelled);
        const PDFPageRenderer::Image result =
            renderer.renderRegion(path, fileKey, key.page, key.scale, region);
        // The thread's helper outlives this task, so the flag is taken off it once the render
        // returns.
        renderer.setCancelFlag({});
        // A cancelled render or a destroyed view posts nothing.
        if (result.status == PDFPageRenderer::Status::cancelled || !self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, key, image = result.image, status = result.status] {
                if (self)
                    self->tileFinished(generation, key, image, status);
            },
            Qt::QueuedConnection);
    });
}

void ScorePageView::tileFinished(int generation, const TileKey &key, const QImage &image,
                                 PDFPageRenderer::Status status)
{
    // A tile from an earlier generation is dropped; reload has already cleared the in-flight set
    // it was in.
    if (generation != m_generation)
        return;
    m_inFlight.remove(key);
    if (status == PDFPageRenderer::Status::locked)
        setProblem(lockedText);
    // A page the helper cannot draw is not asked for again in this version of the file.
    if (image.isNull())
        m_failedPages.insert(key.page);
    else
        m_tiles.insert(key, image);
    // Each finished tile may push the cache over budget and frees a render slot, so trimming and
    // the next request follow.
    trimTiles();
    scheduleRenders();
    update();
}

void ScorePageView::trimTiles()
{
    const double scale = m_scale * devicePixelRatio();
    const std::vector<WantedTile> wanted = wantedTiles();
    QSet<TileKey> wantedKeys;
    QSet<TileKey> shownKeys;
    bool screenComplete = true;
    for (const WantedTile &tile : wanted) {
        wantedKeys.insert(tile.key);
        if (tile.shown) {
            shownKeys.insert(tile.key);
            // The screen counts as complete only when every shown tile is cached at the present
            // scale.
            screenComplete = screenComplete && m_tiles.contains(tile.key);
        }
    }
    // Tiles of another scale stand in only until the screen is drawn at the present one.
    if (screenComplete)
        m_tiles.removeIf([scale](QHash<TileKey, QImage>::iterator it) { return it.key().scale != scale; });
    qint64 bytes = renderedBytes();
    // Under the budget, nothing more is removed.
    if (bytes <= renderCacheBytes)
        return;
    // Other scales go first, then what is not wanted, then what is wanted but not shown, the
    // farthest first within each; what is shown stays.
    const QRectF shown(0, 0, width(), height());
    std::vector<std::pair<double, TileKey>> candidates;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        if (shownKeys.contains(it.key()))
            continue;
        // The kind ranks 2 for another scale, 1 for unwanted and 0 for wanted, times 1e12, plus
        // the distance from the screen. Sorting downwards takes the farthest tile of the highest
        // kind first, so an unwanted tile 300 away goes before any wanted one.
        const double kind = it.key().scale != scale ? 2 : wantedKeys.contains(it.key()) ? 0 : 1;
        candidates.emplace_back(kind * 1e12 + distanceBetween(tileRectInItem(it.key()), shown), it.key());
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[rank, key] : candidates) {
        if (bytes <= renderCacheBytes)
            break;
        // The bytes are counted down as tiles go, until the total is back within the budget.
        bytes -= m_tiles.value(key).sizeInBytes();
        m_tiles.remove(key);
    }
}

qint64 ScorePageView::renderedBytes() const
{
    qint64 bytes = 0;
    for (const QImage &tile : m_tiles)
        bytes += tile.sizeInBytes();
    return bytes;
}

QImage ScorePageView::renderedImage(int page) const
{
    // Only tiles at the present scale are joined; parts without a tile stay transparent, and a
    // page with no tile gives a null image.
    const double scale = m_scale * devicePixelRatio();
    QRect spanned;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        if (it.key().page == page && it.key().scale == scale)
            spanned |= tileRegion(it.key());
    if (spanned.isEmpty())
        return {};
    QImage part(spanned.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    QPainter painter(&part);
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        if (it.key().page == page && it.key().scale == scale)
            painter.drawImage(tileRegion(it.key()).topLeft() - spanned.topLeft(), it.value());
    return part;
}

void ScorePageView::paint(QPainter *painter)
{
    const double dpr = devicePixelRatio();
    const QRectF visible(0, 0, width(), height());
    // Only pages meeting the visible area are painted.
    for (int page = 0; page < pageCount(); ++page)
        if (pageRectInItem(page).intersects(visible))
            paintPage(painter, page, dpr);
}

void ScorePageView::paintPage(QPainter *painter, int page, double dpr)
{
    const QRectF exact = pageRectInItem(page);
    // The page starts on a whole device pixel, so that its tiles are drawn pixel for pixel and
    // meet without a seam; its marks move with it.
    const QPointF origin(std::round(exact.x() * dpr) / dpr, std::round(exact.y() * dpr) / dpr);
    const QRectF r(origin, exact.size());
    const QRectF visible(0, 0, width(), height());
    const double scale = m_scale * dpr;
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // White first, so parts with no tile yet show a blank page.
    painter->fillRect(r, Qt::white);
    // Tiles of another scale (before a resize) stand in, stretched, until the present ones come.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        if (it.key().page != page || it.key().scale == scale)
            continue;
        const QRect region = tileRegion(it.key());
        // Old tiles are stretched to the present layout by the ratio of the two scales.
        const double factor = m_scale / it.key().scale;
        const QRectF target(origin + QPointF(region.topLeft()) * factor, QSizeF(region.size()) * factor);
        if (target.intersects(visible))
            painter->drawImage(target, it.value());
    }
    const QRectF part = r & visible;
    // The visible part of the page, in device pixels, picks which present-scale tiles to draw.
    const QRect tiles =
        tilesCovering(page, scale, QRectF((part.topLeft() - origin) * dpr, part.size() * dpr));
    for (int row = tiles.top(); row <= tiles.bottom(); ++row)
        for (int column = tiles.left(); column <= tiles.right(); ++column) {
            const TileKey key{page, column, row, scale};
            const auto tile = m_tiles.constFind(key);
            if (tile == m_tiles.constEnd())
                continue;
            const QRect region = tileRegion(key);
            // Dividing by the pixel ratio puts each tile pixel on one device pixel.
            painter->drawImage(QRectF(origin + QPointF(region.topLeft()) / dpr, QSizeF(region.size()) / dpr),
                               *tile);
        }
    painter->setRenderHint(QPainter::Antialiasing);
    // A page the helper could not draw shows a note over its visible part.
    if (m_failedPages.contains(page)) {
        painter->setPen(QColor(0, 0, 0, 120));
        painter->drawText(part, Qt::AlignCenter, QStringLiteral("This page cannot be shown"));
    }
    painter->save();
    painter->setClipRect(r);
    // Marks are drawn in page space, shifted by the same rounding as the tiles and clipped to the
    // page.
    painter->setTransform(
        pageToItem(page) * QTransform::fromTranslate(origin.x() - exact.x(), origin.y() - exact.y()), true);
    m_annotations.draw(page, *painter);
    painter->restore();
    painter->setPen(QPen(QColor(0, 0, 0, 28), 1));
    painter->setBrush(Qt::NoBrush);
    // A faint border half a unit outside the page.
    painter->drawRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));
}

// Mouse handling.

std::optional<ScorePageView::HitSection> ScorePageView::hitSection(QPointF itemPoint) const
{
    // Searches the page under or nearest the point, from its last mark back, so the topmost
    // section box wins; each box counts as grown by the hit margin.
    const int page = pageAt(itemPoint);
    if (page < 0)
        return std::nullopt;
    const QPointF point = toPage(page, itemPoint);
    const std::vector<PDFPageAnnotation> &marks = m_annotations.annotations(page);
    for (auto it = marks.rbegin(); it != marks.rend(); ++it)
        if (const auto *section = std::get_if<SectionPDFAnnotation>(&*it))
            if (section->bounds.normalized()
                    .adjusted(-sectionHitMargin, -sectionHitMargin, sectionHitMargin, sectionHitMargin)
                    .contains(point))
                return HitSection{*section, page, point};
    return std::nullopt;
}

std::optional<QUuid> ScorePageView::beatAt(QPointF itemPoint) const
{
    const int page = pageAt(itemPoint);
    if (page < 0)
        return std::nullopt;
    // The point goes into that page's space before the beat layout is asked.
    return PDFBeatLayout::beatID(toPage(page, itemPoint), page, m_locations);
}

std::optional<ScorePageView::ResizeCorner> ScorePageView::resizeCorner(QPointF point, const QRectF &rect)
{
    const QRectF r = rect.normalized();
    // Each handle is a square 18 % of the box's shorter side, at least 18: on a 56 by 24 box, 4.32
    // is raised to 18. The handles are tried in this order, so where they overlap the first one
    // wins.
    const double side = std::max(std::min(r.width(), r.height()) * 0.18, 18.0);
    const auto handle = [&](QPointF corner) {
        return QRectF(corner.x() - side / 2, corner.y() - side / 2, side, side).contains(point);
    };
    // Page y grows upwards, so the rectangle's top, its least y, is the box's lower edge on
    // screen; that is why this corner is bottomLeft.
    if (handle({r.left(), r.top()}))
        return ResizeCorner::bottomLeft;
    if (handle({r.right(), r.top()}))
        return ResizeCorner::bottomRight;
    if (handle({r.left(), r.bottom()}))
        return ResizeCorner::topLeft;
    if (handle({r.right(), r.bottom()}))
        return ResizeCorner::topRight;
    return std::nullopt;
}

QRectF ScorePageView::resizedBounds(const QRectF &from, ResizeCorner corner, QPointF to)
{
    // A damaged size counts as 1, so the aspect and the divisions stay finite.
    const auto usable = [](double v) { return std::isfinite(v) && v > 0 ? v : 1.0; };
    // A non-finite position counts as 0.
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double w = usable(from.width());
    const double h = usable(from.height());
    const double minX = finite(from.x());
    const double minY = finite(from.y());
    const double maxX = minX + w;
    const double maxY = minY + h;
    const double px = finite(to.x());
    const double py = finite(to.y());
    // The aspect keeps the box's shape; a height of 1 or less divides by 1.
    const double aspect = w / (h > 1 ? h : 1);
    double dx = 0;
    double dy = 0;
    switch (corner) {
    case ResizeCorner::topLeft:
        dx = maxX - px;
        dy = py - minY;
        break;
    case ResizeCorner::topRight:
        dx = px - minX;
        dy = py - minY;
        break;
    case ResizeCorner::bottomLeft:
        dx = maxX - px;
        dy = maxY - py;
        break;
    case ResizeCorner::bottomRight:
        dx = px - minX;
        dy = maxY - py;
        break;
    }
    // For a box wider than 1, the width is the larger of the sideways reach and the aspect times
    // the vertical reach, clamped to 50..360. A 56 by 24 box whose moving corner lies 70 across
    // and 20 along from the fixed side gets 70 by 30.
    const double W = std::clamp(w * std::max(dx, aspect * dy) / (w > 1 ? w : 1), 50.0, 360.0);
    const double H = W / aspect;
    // The corner opposite the dragged one stays where it was.
    switch (corner) {
    case ResizeCorner::topLeft:
        return QRectF(maxX - W, minY, W, H);
    case ResizeCorner::topRight:
        return QRectF(minX, minY, W, H);
    case ResizeCorner::bottomLeft:
        return QRectF(maxX - W, maxY - H, W, H);
    case ResizeCorner::bottomRight:
        return QRectF(minX, maxY - H, W, H);
    }
    return QRectF(minX, minY, W, H);
}

Qt::CursorShape ScorePageView::resizeCursor(ResizeCorner corner)
{
    return corner == ResizeCorner::topLeft || corner == ResizeCorner::bottomRight ? Qt::SizeHorCursor
                                                                                  : Qt::SizeVerCursor;
}

void ScorePageView::showBeatHover(const QUuid &id)
{
    const std::optional<PDFBeatHoverAnnotation> hover = beatHover();
    // A hover already on that beat is kept.
    if (hover && hover->beatID == id)
        return;
    const auto found = m_locationIndex.constFind(id);
    // An ID without a location, or one on a page the document lacks, leaves any hover as it is.
    if (found == m_locationIndex.constEnd() || !m_annotations.hasPage(m_locations[*found].pageIndex))
        return;
    removeBeatHover();
    const PDFBeatLocation &box = m_locations[*found];
    m_annotations.add(box.pageIndex, PDFBeatHoverAnnotation{id, box.bounds, false});
    m_hoverPage = box.pageIndex;
    update();
}

void ScorePageView::removeBeatHover()
{
    // With no hover placed, there is nothing to remove and no repaint.
    if (m_hoverPage < 0)
        return;
    removeMarks<PDFBeatHoverAnnotation>(m_annotations, m_hoverPage);
    m_hoverPage = -1;
    update();
}

void ScorePageView::showBeatAnchor(const QRectF &rect, const std::optional<PDFBeatLocation> &location,
                                   int page)
{
    removeBeatAnchor();
    if (!location)
        return;
    const QRectF box = location->bounds.normalized();
    const QRectF from = rect.normalized();
    // The dashed line runs from the box's corner at its least x and y to the middle of the beat
    // box's left edge.
    m_annotations.add(
        page, PDFBeatAnchorAnnotation::between(from.topLeft(), QPointF(box.left(), box.center().y())));
    m_anchorPage = page;
    update();
}

void ScorePageView::removeBeatAnchor()
{
    if (m_anchorPage < 0)
        return;
    removeMarks<PDFBeatAnchorAnnotation>(m_annotations, m_anchorPage);
    m_anchorPage = -1;
    update();
}

void ScorePageView::updateCursor(QPointF itemPoint)
{
    if (const std::optional<HitSection> hit = hitSection(itemPoint)) {
        const std::optional<ResizeCorner> corner = resizeCorner(hit->point, hit->annotation.bounds);
        // Over a corner handle the cursor shows a resize shape; elsewhere on the box, an open
        // hand.
        setCursor(corner ? resizeCursor(*corner) : Qt::OpenHandCursor);
        return;
    }
    setCursor(Qt::ArrowCursor);
}

void ScorePageView::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = eventPoint(event);
    if (const std::optional<HitSection> hit = hitSection(at)) {
        const QRectF bounds = hit->annotation.bounds;
        DragAction drag;
        drag.sectionID = hit->annotation.sectionID;
        drag.page = hit->page;
        if (const std::optional<ResizeCorner> corner = resizeCorner(hit->point, bounds)) {
            setCursor(resizeCursor(*corner));
            drag.resize = true;
            drag.corner = *corner;
            drag.startBounds = bounds;
        } else {
            setCursor(Qt::ClosedHandCursor);
            // The offset from the box's corner to the grab point keeps the box under the same
            // point while it moves.
            drag.grabOffset = hit->point - bounds.topLeft();
        }
        // The drag holds the section ID and page, not the mark itself, because the mark may move
        // between pages' lists.
        m_drag = drag;
        event->accept();
        return;
    }
    if (const std::optional<QUuid> beat = beatAt(at)) {
        // The release that follows this click is swallowed by mouseReleaseEvent.
        m_consumesMouseUp = true;
        event->accept();
        emit playBeat(uuidText(*beat));
        return;
    }
    // Text selection and the like are not offered here.
    event->ignore();
}

void ScorePageView::mouseMoveEvent(QMouseEvent *event)
{
    // Without a drag, moves go on to other items.
    if (!m_drag) {
        event->ignore();
        return;
    }
    event->accept();
    const int page = pageAt(eventPoint(event));
    // pageAt gives -1 only when there are no pages.
    if (page < 0)
        return;
    const QPointF point = toPage(page, eventPoint(event));

    std::vector<PDFPageAnnotation> *list = m_annotations.editableAnnotations(m_drag->page);
    // The dragged mark is looked up by section ID on the page it was last put on; if it is gone,
    // the move does nothing.
    auto found = list ? std::find_if(list->begin(), list->end(),
                                     [&](const PDFPageAnnotation &a) {
                                         const auto *s = std::get_if<SectionPDFAnnotation>(&a);
                                         return s && s->sectionID == m_drag->sectionID;
                                     })
                      : std::vector<PDFPageAnnotation>::iterator();
    if (!list || found == list->end())
        return;
    SectionPDFAnnotation section = std::get<SectionPDFAnnotation>(*found);

    // Resizing works from the bounds at the press; moving keeps the present size and puts the grab
    // point under the mouse.
    const QRectF rect = m_drag->resize
                            ? resizedBounds(m_drag->startBounds, m_drag->corner, point)
                            : QRectF(point - m_drag->grabOffset, section.bounds.normalized().size());
    section.bounds = rect;
    // Crossing to another page moves the mark to the end of that page's list, and the drag follows
    // it there.
    if (page != m_drag->page) {
        list->erase(found);
        m_annotations.add(page, section);
        m_drag->page = page;
    } else {
        *found = section;
    }
    // After the box's own mark is in place: the anchor changes the same page's list.
    if (!m_drag->resize)
        showBeatAnchor(rect, PDFBeatLayout::anchor(rect, page, m_locations), page);
    // The model is told on every move, not only at release.
    if (m_sections)
        m_sections->moveSection(section.sectionID, page, rect);
    update();
}

void ScorePageView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The release of a click that played a beat does nothing more.
    if (m_consumesMouseUp) {
        m_consumesMouseUp = false;
        return;
    }
    // Ending a drag clears the anchor line and sets the cursor for where the mouse now is.
    m_drag.reset();
    removeBeatAnchor();
    updateCursor(eventPoint(event));
    // The boxes are rebuilt from the sections' list now that no drag holds them.
    applyInputs();
}

void ScorePageView::hoverMoveEvent(QHoverEvent *event)
{
    // Each hover move queues a new placement, which also reruns applyInputs.
    postPlacement();
    const QPointF at = event->position();
    if (const std::optional<QUuid> beat = beatAt(at)) {
        // A beat under the mouse gets the hover box and a pointing hand; section cursors apply
        // only away from beats.
        showBeatHover(*beat);
        setCursor(Qt::PointingHandCursor);
    } else {
        removeBeatHover();
        updateCursor(at);
    }
    event->accept();
}

void ScorePageView::hoverLeaveEvent(QHoverEvent *event)
{
    removeBeatHover();
    setCursor(Qt::ArrowCursor);
    event->accept();
}

void ScorePageView::wheelEvent(QWheelEvent *event)
{
    QPointF delta = event->pixelDelta();
    // Without pixel deltas, each 120 units of angle, one usual wheel notch, scroll 60.
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * 60.0;
    // Shift with a vertical-only wheel scrolls sideways.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    // Deltas are negated: rolling the wheel away moves towards the start.
    scrollBy(-delta.x(), -delta.y());
    event->accept();
}

} // namespace brisola
