import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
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

    // The gate is compiled only when it shows, so a preview never depends on it.
    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent

        function choose() {
            if (window.shell.showsRootView)
                sourceComponent = rootView;
            else
                setSource("qrc:/qt-project.org/imports/Brisola/Updates/UpdateGateView.qml", {
                    controller: window.shell.updates
                });
        }

        Component.onCompleted: choose()

        Connections {
            target: window.shell
            function onShowsRootViewChanged() {
                content.choose();
            }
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
