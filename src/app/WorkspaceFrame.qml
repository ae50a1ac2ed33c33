import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Library
import Brisola.App

// The workspace: the sidebar (unless hidden; expanded from 1180 wide), the top bar (compact below
// 900 wide) and the page area.
Rectangle {
    id: frame

    required property RootViewModel model
    required property ProjectStore store
    required property WorkspaceTools tools
    property var auth: null
    property var desktop: null
    property var audioOutputFactory: null
    property url settingsScreen
    property url accountScreen

    objectName: "workspace"
    color: Brand.canvas

    readonly property bool expanded: frame.model.sidebarExpanded(width)
    readonly property bool compact: frame.model.topBarCompact(width)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Hiding slides the column out at the leading edge and fades it; the slot follows
        // the column's own width, so collapsing and hiding animate independently.
        Item {
            id: sidebarSlot
            objectName: "sidebarSlot"
            property real reveal: frame.model.sidebarHidden ? 0 : 1
            Layout.fillHeight: true
            Layout.preferredWidth: sidebar.width * reveal
            clip: true

            Behavior on reveal  {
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
                planLabel: frame.model.planLabel
                selection: frame.model.pageID
                onSelected: id => {
                    // The page's own row again takes it back to its start (the library's list).
                    if (id === frame.model.pageID)
                        pageArea.reselect();
                    else
                        frame.model.pageID = id;
                }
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
                            const window = frame.Window.window;
                            if (window)
                                window.startSystemMove();
                        }
                    }

                    WorkspaceTopBar {
                        id: topBar
                        objectName: "topBar"
                        anchors.fill: parent
                        tools: frame.tools
                        compact: frame.compact
                        sidebarHidden: frame.model.sidebarHidden
                        outputSelection: frame.store ? frame.store.selectedKind : ""
                        toggleSidebar: () => frame.model.toggleSidebar()
                        onOutputChosen: kind => frame.model.chooseKind(kind)
                        onShowBetaCenter: frame.model.showBetaCenter()
                        onShowTutorial: frame.model.showTutorial()
                    }
                }

                PageArea {
                    id: pageArea
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: frame.model
                    store: frame.store
                    auth: frame.auth
                    tools: frame.tools
                    desktop: frame.desktop
                    audioOutputFactory: frame.audioOutputFactory
                    settingsScreen: frame.settingsScreen
                    accountScreen: frame.accountScreen
                }
            }
        }
    }
}
