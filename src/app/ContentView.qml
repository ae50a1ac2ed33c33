import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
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
    // Off in preview mode: the workspace shows without a signed-in user.
    property bool signInRequired: true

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

    Loader {
        id: routeLoader
        objectName: "route"
        anchors.fill: parent
        sourceComponent: root.route === "workspace" ? workspace : (root.route === "onboarding" ? onboarding : signIn)
    }

    Component {
        id: signIn
        PlaceholderPage {
            objectName: "signInGate"
            pageName: "Sign in"
            detail: "The sign-in gate."
        }
    }

    Component {
        id: onboarding
        PlaceholderPage {
            objectName: "onboardingPage"
            pageName: "Onboarding"
            detail: "Three steps: your name, your instrument, and you are ready."
        }
    }

    Component {
        id: workspace

        Rectangle {
            id: frame
            objectName: "workspace"
            color: Brand.canvas

            readonly property bool expanded: viewModel.sidebarExpanded(width)
            readonly property bool compact: viewModel.topBarCompact(width)

            RowLayout {
                anchors.fill: parent
                spacing: 0

                // Hiding slides the column out at the leading edge and fades it; the slot follows
                // the column's own width, so collapsing and hiding animate independently.
                Item {
                    id: sidebarSlot
                    objectName: "sidebarSlot"
                    property real reveal: viewModel.sidebarHidden ? 0 : 1
                    Layout.fillHeight: true
                    Layout.preferredWidth: sidebar.width * reveal
                    clip: true

                    Behavior on reveal {
                        enabled: AppMotion.enabled
                        MotionAnimation {
                            duration: AppMotion.page
                        }
                    }

                    SidebarView {
                        id: sidebar
                        objectName: "sidebar"
                        height: parent.height
                        x: -(1 - sidebarSlot.reveal) * width
                        opacity: sidebarSlot.reveal
                        visible: sidebarSlot.reveal > 0
                        expanded: frame.expanded
                        planLabel: viewModel.planLabel
                        selection: viewModel.pageID
                        onSelected: id => viewModel.pageID = id
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: Brand.soft

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0

                        Item {
                            Layout.fillWidth: true
                            Layout.preferredHeight: topBar.implicitHeight

                            // Empty parts of the top bar move the window.
                            MouseArea {
                                objectName: "windowDrag"
                                anchors.fill: parent
                                acceptedButtons: Qt.LeftButton
                                onPressed: {
                                    const window = root.Window.window;
                                    if (window)
                                        window.startSystemMove();
                                }
                            }

                            WorkspaceTopBar {
                                id: topBar
                                objectName: "topBar"
                                anchors.fill: parent
                                tools: toolSlot
                                compact: frame.compact
                                sidebarHidden: viewModel.sidebarHidden
                                outputSelection: root.store ? root.store.selectedKind : ""
                                toggleSidebar: () => viewModel.toggleSidebar()
                                onOutputChosen: kind => viewModel.chooseKind(kind)
                                onShowBetaCenter: viewModel.showBetaCenter()
                                onShowTutorial: viewModel.showTutorial()
                            }
                        }

                        PageArea {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            model: viewModel
                            store: root.store
                            auth: root.auth
                        }
                    }
                }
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
