/*
 * Holds one root view's shell state for QML: the page shown, open overlays, the first-chart toast
 * and sign-out handling. The page comes from both the sidebar id and the store's selected kind, so
 * setPageID and the store's selectedKindChanged both lead to pageChanged. appear records the
 * launch project count, and projectCountMayHaveChanged compares later store changes with it. Tour
 * and sidebar state live in ShellPreferences, and their change signals are forwarded.
 */
#include "app/RootViewModel.h"

#include "chart/SheetKind.h"

namespace brisola {

namespace {

const QString readyToImport = QStringLiteral("Ready to import audio");

} // namespace

RootViewModel::RootViewModel(QObject *parent) : QObject(parent), m_preferences(new ShellPreferences(this))
{
    // The toast hides itself once per start; the interval stays 5000 ms until milestoneDuration is
    // set.
    m_milestoneTimer.setSingleShot(true);
    m_milestoneTimer.setInterval(5000);
    connect(&m_milestoneTimer, &QTimer::timeout, this, [this] { setShowMilestone(false); });
    connect(m_preferences, &ShellPreferences::sidebarHiddenChanged, this,
            &RootViewModel::sidebarHiddenChanged);
    connect(m_preferences, &ShellPreferences::betaTourCompletedChanged, this,
            &RootViewModel::tourVisibleChanged);
}

void RootViewModel::setStore(ProjectStore *store)
{
    if (m_store == store)
        return;
    // Dropping every connection from the old store stops its signals from still moving this
    // object's page or counts.
    if (m_store)
        m_store->disconnect(this);
    m_store = store;
    // Re-baselining here makes the new store's first projectsChanged compare against its own size,
    // not the old store's.
    m_knownProjectCount = projectCount();
    if (m_store) {
        connect(m_store, &ProjectStore::selectedKindChanged, this, &RootViewModel::pageChanged);
        connect(m_store, &ProjectStore::projectsChanged, this, &RootViewModel::projectCountMayHaveChanged);
    }
    emit storeChanged();
    emit pageChanged();
}

void RootViewModel::setPageID(const QString &id)
{
    if (m_pageID == id)
        return;
    // Page is compared before and after because many ids map to one page (any unknown id gives
    // "home") and a drums selection hides the id entirely. For example, "foo" to "bar" emits
    // pageIDChanged but not pageChanged.
    const QString before = page();
    m_pageID = id;
    emit pageIDChanged();
    if (page() != before)
        emit pageChanged();
}

QString RootViewModel::pageFor(const QString &pageID)
{
    static const QStringList named = {QStringLiteral("projects"), QStringLiteral("library"),
                                      QStringLiteral("tips"), QStringLiteral("settings")};
    return named.contains(pageID) ? pageID : QStringLiteral("home");
}

QString RootViewModel::page() const
{
    if (m_store && m_store->selectedKind() == SheetKind::drums)
        return QStringLiteral("comingSoon");
    return pageFor(m_pageID);
}

void RootViewModel::setShowCreateProject(bool on)
{
    if (m_showCreateProject == on)
        return;
    m_showCreateProject = on;
    emit showCreateProjectChanged();
}

void RootViewModel::setShowImportWizard(bool on)
{
    if (m_showImportWizard == on)
        return;
    m_showImportWizard = on;
    emit showImportWizardChanged();
}

void RootViewModel::setShowBetaTour(bool on)
{
    if (m_showBetaTour == on)
        return;
    // tourVisible is already true while the tour is uncompleted, so toggling showBetaTour then
    // changes nothing visible.
    const bool before = tourVisible();
    m_showBetaTour = on;
    emit showBetaTourChanged();
    if (tourVisible() != before)
        emit tourVisibleChanged();
}

bool RootViewModel::tourVisible() const
{
    return !m_preferences->betaTourCompleted() || m_showBetaTour;
}

void RootViewModel::setShowMilestone(bool on)
{
    if (m_showMilestone == on)
        return;
    m_showMilestone = on;
    emit showMilestoneChanged();
}

void RootViewModel::setLaunchProjectCount(int count)
{
    if (m_launchProjectCount == count)
        return;
    m_launchProjectCount = count;
    emit launchProjectCountChanged();
}

void RootViewModel::setUserID(const QString &uid)
{
    if (m_userID == uid)
        return;
    // Only a change from a non-empty id to empty counts as sign-out; switching straight between
    // two users does not stop the engine.
    const bool signedOut = !m_userID.isEmpty() && uid.isEmpty();
    m_userID = uid;
    emit userIDChanged();
    if (signedOut && m_store)
        m_store->stopEngine();
}

void RootViewModel::setMilestoneDuration(int milliseconds)
{
    if (m_milestoneTimer.interval() == milliseconds)
        return;
    m_milestoneTimer.setInterval(milliseconds);
    emit milestoneDurationChanged();
}

QString RootViewModel::selectedKind() const
{
    return m_store ? m_store->selectedKindText() : SheetKind(SheetKind::velora).rawValue();
}

QString RootViewModel::comingSoonTitle() const
{
    const SheetKind kind = m_store ? m_store->selectedKind() : SheetKind(SheetKind::velora);
    return kind.title() + QStringLiteral(" will be available soon");
}

QString RootViewModel::comingSoonDetail() const
{
    if (m_store && m_store->selectedKind() == SheetKind::drums)
        return QStringLiteral("Drum transcription is in the development queue.");
    return {};
}

QStringList RootViewModel::instruments()
{
    return {QStringLiteral("Bass"),  QStringLiteral("Guitar"), QStringLiteral("Piano"),
            QStringLiteral("Drums"), QStringLiteral("Voice"),  QStringLiteral("Other")};
}

int RootViewModel::projectCount() const
{
    return m_store ? int(m_store->projects().size()) : 0;
}

void RootViewModel::appear()
{
    if (!m_store)
        return;
    // The count the reload finds is the launch count, not a change to celebrate.
    m_appearing = true;
    // Any projectsChanged the reload emits synchronously is ignored through m_appearing, and the
    // count is read only afterwards.
    m_store->reload();
    m_appearing = false;
    m_knownProjectCount = projectCount();
    setLaunchProjectCount(m_knownProjectCount);
}

void RootViewModel::projectCountMayHaveChanged()
{
    const int before = m_knownProjectCount;
    const int now = projectCount();
    if (m_appearing || now == before)
        return;
    m_knownProjectCount = now;
    // Shows only when the session launched with 0 projects and the count rises from 0. For
    // example, launch 0, before 0, now 1 shows the toast and sets the launch count to 1, so no
    // later change can show it again.
    if (m_launchProjectCount != 0 || before != 0 || now < 1)
        return;
    setLaunchProjectCount(now);
    setShowMilestone(true);
    m_milestoneTimer.start();
}

bool RootViewModel::startNewDraft()
{
    // Dereferences the store unchecked; every caller here checks m_store first.
    if (m_store->isProcessing())
        return false;
    m_store->resetImportDraft();
    return true;
}

void RootViewModel::chooseKind(const QString &kind)
{
    // An unknown kind text changes nothing: no selection, status or overlay.
    if (!m_store || !SheetKind::fromRawValue(kind))
        return;
    m_store->setSelectedKindText(kind);
    // While an import runs, the status line is its progress.
    if (!m_store->isProcessing())
        m_store->setStatus(readyToImport);
    // In the library the selector filters the list instead of opening an import.
    if (isViewingLibrary()) {
        m_store->setSelectedFilterText(kind);
        return;
    }
    startNewDraft();
    setShowImportWizard(true);
}

void RootViewModel::importAudio()
{
    if (!m_store)
        return;
    startNewDraft();
    setShowImportWizard(true);
}

void RootViewModel::importDroppedAudio(const QUrl &url)
{
    if (!m_store || !url.isLocalFile())
        return;
    // A running import keeps its draft, so the dropped file is accepted only into a fresh draft;
    // the wizard opens in both cases.
    if (startNewDraft())
        m_store->acceptAudio(url);
    setShowImportWizard(true);
}

void RootViewModel::backToChart()
{
    if (!m_store)
        return;
    m_store->setSelectedKind(SheetKind::velora);
    m_store->setStatus(readyToImport);
    setPageID(QStringLiteral("library"));
}

void RootViewModel::completeImport()
{
    // Filters the library to the kind just transcribed before switching to it.
    if (m_store)
        m_store->setSelectedFilter(m_store->selectedKind());
    setPageID(QStringLiteral("library"));
}

void RootViewModel::closeTour()
{
    m_preferences->setBetaTourCompleted(true);
    setShowBetaTour(false);
}

void RootViewModel::toggleSidebar()
{
    m_preferences->setSidebarHidden(!m_preferences->sidebarHidden());
}

} // namespace brisola
