import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Updates
import Brisola.App

// The application's one window: the update gate until the application is current (never in
// preview mode), then the root view. The menu bar and Ctrl+R sit outside the content, so both
// commands work over the gate too.
ApplicationWindow {
    id: window

    required property AppShell shell

    title: ""
    width: 1440
    height: 900
    minimumWidth: 700
    minimumHeight: 540
    visible: true
    color: Brand.canvas

    menuBar: AppMenuBar {
        shell: window.shell
    }

    Shortcut {
        objectName: "reloadShortcut"
        sequence: "Ctrl+R"
        context: Qt.ApplicationShortcut
        onActivated: window.shell.reloadLibrary()
    }

    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        sourceComponent: window.shell.showsRootView ? rootView : gate
    }

    Component {
        id: gate
        UpdateGateView {
            controller: window.shell.updates
        }
    }

    Component {
        id: rootView
        ContentView {
            objectName: "contentView"
            store: window.shell.store
            auth: window.shell.auth
            signInRequired: !window.shell.isUIPreview
        }
    }
}
