import QtQuick
import Brisola.Ui
import Brisola.Library
import Brisola.Screens
import Brisola.App

// The root view: routes between sign-in, onboarding and the workspace on the sign-in store's
// state, and frames the workspace (sidebar, top bar, page area, sheets). Its rules live in the
// view model; everything but the two stored flags starts afresh with each root view.
Item {
    id: root

    required property ProjectStore store
    // The sign-in store (user, uid, needsOnboarding, refresh()); null routes to the sign-in gate.
    property var auth: null
    // The DesktopServices for the pages.
    property var desktop: null
    // Off in preview mode: the workspace shows without a signed-in user.
    property bool signInRequired: true
    // The screens of the two routes before the workspace, given the sign-in store as `auth`.
    property url signInScreen: "qrc:/qt-project.org/imports/Brisola/Account/LoginGateView.qml"
    property url onboardingScreen: "qrc:/qt-project.org/imports/Brisola/Account/OnboardingView.qml"
    // The workspace's two account pages, given the sign-in store as `auth`.
    property url settingsScreen: "qrc:/qt-project.org/imports/Brisola/Account/SettingsView.qml"
    property url accountScreen: "qrc:/qt-project.org/imports/Brisola/Account/AccountPlanView.qml"
    // The output factory for the screens that play sound.
    property var audioOutputFactory: null
    // Armed with the window once the workspace shows (armAfterNextFrame(window)): the charts open
    // from there, never before sign-in.
    property var webEngineWarmUp: null

    readonly property alias model: viewModel
    readonly property string route: {
        if (!signInRequired)
            return "workspace";
        if (!auth || auth.uid === "")
            return "signIn";
        return auth.needsOnboarding ? "onboarding" : "workspace";
    }

    RootViewModel {
        id: viewModel
        store: root.store
        userID: root.auth ? root.auth.uid : ""
    }

    WorkspaceTools {
        id: toolSlot
    }

    Component.onCompleted: {
        viewModel.appear();
        if (root.auth)
            root.auth.refresh();
    }

    // Each route is its own screen, made afresh when the route changes.
    Loader {
        id: routeLoader
        objectName: "route"
        anchors.fill: parent

        readonly property string route: root.route

        // The route on screen; a screen is made only when the route changes.
        property string shown

        function load() {
            if (route === shown)
                return;
            shown = route;
            if (route === "workspace")
                setSource("WorkspaceFrame.qml", {
                        "model": viewModel,
                        "store": root.store,
                        "auth": root.auth,
                        "desktop": root.desktop,
                        "audioOutputFactory": root.audioOutputFactory,
                        "settingsScreen": root.settingsScreen,
                        "accountScreen": root.accountScreen,
                        "tools": toolSlot
                    });
            else if (route === "onboarding")
                setSource(root.onboardingScreen, {
                        "objectName": "onboardingPage",
                        "auth": root.auth
                    });
            else
                setSource(root.signInScreen, {
                        "objectName": "signInGate",
                        "auth": root.auth
                    });
        }

        onRouteChanged: load()
        Component.onCompleted: load()
        onLoaded: {
            if (shown === "workspace" && root.webEngineWarmUp)
                root.webEngineWarmUp.armAfterNextFrame(root.Window.window);
        }
    }

    // The quick guide over the workspace: fades in from 98 % and out again; each showing starts
    // at the first step.
    BetaTourOverlay {
        id: tourOverlay
        objectName: "tourOverlay"
        anchors.fill: parent
        readonly property bool shown: root.route === "workspace" && viewModel.tourVisible
        enabled: shown
        visible: opacity > 0
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.98
        onShownChanged: {
            if (shown)
                step = 0;
        }
        onCloseRequested: viewModel.closeTour()
        Behavior on opacity  {
            enabled: AppMotion.enabled
            MotionAnimation {
                duration: AppMotion.page
            }
        }
        Behavior on scale  {
            enabled: AppMotion.enabled
            MotionAnimation {
                duration: AppMotion.page
            }
        }
    }

    // The first-chart toast, 24 from the top-right corner; it slides in from the trailing edge.
    BetaMilestoneToast {
        id: milestoneToast
        objectName: "milestoneToast"
        readonly property bool shown: root.route === "workspace" && viewModel.showMilestone
        z: 110
        y: 24
        x: shown ? root.width - width - 24 : root.width
        enabled: shown
        visible: opacity > 0
        opacity: shown ? 1 : 0
        onCloseRequested: viewModel.closeMilestone()
        Behavior on x  {
            enabled: AppMotion.enabled
            MotionAnimation {
                duration: AppMotion.page
            }
        }
        Behavior on opacity  {
            enabled: AppMotion.enabled
            MotionAnimation {
                duration: AppMotion.page
            }
        }
    }

    // Sheets follow the view model's flags; closing one by its own means writes the flag back.
    CreateProjectSheet {
        id: createProjectSheet
        objectName: "createProjectSheet"
        store: root.store
        onClosed: viewModel.showCreateProject = false
    }

    ImportWizardView {
        id: importWizardSheet
        objectName: "importWizardSheet"
        store: root.store
        onClosed: viewModel.showImportWizard = false
        // The filter follows the kind the import started with, not the one shown when it ends.
        onCompleted: kind => {
            root.store.selectedFilter = kind;
            viewModel.pageID = "library";
        }
    }

    Connections {
        target: viewModel

        function onShowCreateProjectChanged() {
            if (viewModel.showCreateProject)
                createProjectSheet.open();
            else
                createProjectSheet.close();
        }
        function onShowImportWizardChanged() {
            if (viewModel.showImportWizard)
                importWizardSheet.open();
            else
                importWizardSheet.close();
        }
    }
}
