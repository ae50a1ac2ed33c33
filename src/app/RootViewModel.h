#pragma once

#include "app/ShellPreferences.h"
#include "library/ProjectStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The state and rules of one root view: the page shown, the sheets and overlays, the kind
// selector's effect, the first-chart toast and the sign-out watcher. The view creates one per root
// view, so everything but the two stored flags starts afresh when the root view is replaced.
class RootViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::ProjectStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(brisola::ShellPreferences *preferences READ preferences CONSTANT)
    // The sidebar selection; empty stands for no selection.
    Q_PROPERTY(QString pageID READ pageID WRITE setPageID NOTIFY pageIDChanged)
    // The page the page area shows: "home", "projects", "library", "tips", "settings" or "comingSoon".
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    Q_PROPERTY(bool isViewingLibrary READ isViewingLibrary NOTIFY pageIDChanged)
    Q_PROPERTY(bool showCreateProject READ showCreateProject WRITE setShowCreateProject NOTIFY
                   showCreateProjectChanged)
    Q_PROPERTY(
        bool showImportWizard READ showImportWizard WRITE setShowImportWizard NOTIFY showImportWizardChanged)
    Q_PROPERTY(bool showBetaTour READ showBetaTour WRITE setShowBetaTour NOTIFY showBetaTourChanged)
    Q_PROPERTY(bool tourVisible READ tourVisible NOTIFY tourVisibleChanged)
    Q_PROPERTY(bool showMilestone READ showMilestone NOTIFY showMilestoneChanged)
    Q_PROPERTY(int launchProjectCount READ launchProjectCount NOTIFY launchProjectCountChanged)
    Q_PROPERTY(bool sidebarHidden READ sidebarHidden NOTIFY sidebarHiddenChanged)
    // The signed-in user's id, empty while nobody is signed in; bind it to the sign-in store.
    Q_PROPERTY(QString userID READ userID WRITE setUserID NOTIFY userIDChanged)
    // How long the first-chart toast stays, in milliseconds.
    Q_PROPERTY(int milestoneDuration READ milestoneDuration WRITE setMilestoneDuration NOTIFY
                   milestoneDurationChanged)
    Q_PROPERTY(QString comingSoonTitle READ comingSoonTitle NOTIFY pageChanged)
    Q_PROPERTY(QString comingSoonDetail READ comingSoonDetail NOTIFY pageChanged)
    Q_PROPERTY(QString selectedKind READ selectedKind NOTIFY pageChanged)
    Q_PROPERTY(QStringList instruments READ instruments CONSTANT)
    Q_PROPERTY(QString planLabel READ planLabel CONSTANT)

public:
    explicit RootViewModel(QObject *parent = nullptr);

    ProjectStore *store() const { return m_store; }
    void setStore(ProjectStore *store);
    ShellPreferences *preferences() const { return m_preferences; }

    QString pageID() const { return m_pageID; }
    void setPageID(const QString &id);
    QString page() const;
    static QString pageFor(const QString &pageID);
    bool isViewingLibrary() const { return m_pageID == QLatin1String("library"); }

    bool showCreateProject() const { return m_showCreateProject; }
    void setShowCreateProject(bool on);
    bool showImportWizard() const { return m_showImportWizard; }
    void setShowImportWizard(bool on);
    bool showBetaTour() const { return m_showBetaTour; }
    void setShowBetaTour(bool on);
    bool tourVisible() const;
    bool showMilestone() const { return m_showMilestone; }
    int launchProjectCount() const { return m_launchProjectCount; }
    bool sidebarHidden() const { return m_preferences->sidebarHidden(); }
    QString userID() const { return m_userID; }
    void setUserID(const QString &uid);
    int milestoneDuration() const { return m_milestoneTimer.interval(); }
    void setMilestoneDuration(int milliseconds);

    QString selectedKind() const;
    QString comingSoonTitle() const;
    QString comingSoonDetail() const;
    static QStringList instruments();
    static QString planLabel() { return QStringLiteral("FREE"); }

    // Layout thresholds on the width offered to the workspace.
    Q_INVOKABLE static bool sidebarExpanded(double width) { return width >= 1180; }
    Q_INVOKABLE static bool topBarCompact(double width) { return width < 900; }

    // First appearance of the root view: reload the library and remember its size.
    Q_INVOKABLE void appear();
    // The top bar's kind selector.
    Q_INVOKABLE void chooseKind(const QString &kind);
    Q_INVOKABLE void importAudio();
    // A file dropped on a drop zone; only local files count.
    Q_INVOKABLE void importDroppedAudio(const QUrl &url);
    Q_INVOKABLE void backToChart();
    // The import wizard finished a transcription.
    Q_INVOKABLE void completeImport();
    Q_INVOKABLE void closeTour();
    Q_INVOKABLE void showTutorial() { setShowBetaTour(true); }
    Q_INVOKABLE void toggleSidebar();
    Q_INVOKABLE void showBetaCenter() { setPageID(QStringLiteral("tips")); }
    Q_INVOKABLE void closeMilestone() { setShowMilestone(false); }

signals:
    void storeChanged();
    void pageIDChanged();
    void pageChanged();
    void showCreateProjectChanged();
    void showImportWizardChanged();
    void showBetaTourChanged();
    void tourVisibleChanged();
    void showMilestoneChanged();
    void launchProjectCountChanged();
    void sidebarHiddenChanged();
    void userIDChanged();
    void milestoneDurationChanged();

private:
    void setShowMilestone(bool on);
    void setLaunchProjectCount(int count);
    void projectCountMayHaveChanged();
    int projectCount() const;
    // A new import starts from an empty draft, unless one is running: its draft and progress stay.
    bool startNewDraft();

    QPointer<ProjectStore> m_store;
    ShellPreferences *m_preferences;
    QString m_pageID = QStringLiteral("home");
    bool m_showCreateProject = false;
    bool m_showImportWizard = false;
    bool m_showBetaTour = false;
    bool m_showMilestone = false;
    int m_launchProjectCount = 0;
    int m_knownProjectCount = 0;
    bool m_appearing = false;
    QString m_userID;
    QTimer m_milestoneTimer;
};

} // namespace brisola
