import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.App

// The application's one window: the update gate until the application is current (never in
// preview mode), then the root view. The menu bar, Ctrl+R and Ctrl+Q sit outside the content, so
// the commands work over the gate too.
ApplicationWindow {
    id: window

    required property AppShell shell

    title: ""
    width: 1440
    height: 900
    minimumWidth: 700
    minimumHeight: 540
    color: Brand.canvas

    // Opens at its own size, or the screen's where the screen is smaller, so that no control starts
    // outside what the user can see; shown only once sized, and never resized by the screen again.
    Component.onCompleted: {
        width = Math.max(minimumWidth, Math.min(width, Screen.width, Screen.desktopAvailableWidth));
        height = Math.max(minimumHeight, Math.min(height, Screen.height, Screen.desktopAvailableHeight));
        visible = true;
    }

    menuBar: AppMenuBar {
        shell: window.shell
        onQuitRequested: window.close()
    }

    Shortcut {
        objectName: "reloadShortcut"
        sequence: "Ctrl+R"
        context: Qt.ApplicationShortcut
        onActivated: window.shell.reloadLibrary()
    }

    // Quitting is closing the window, so it ends the same way (pending edits are written first).
    // Ctrl+Q too where the platform's theme binds no quit key; where it does, both are one key.
    Shortcut {
        objectName: "quitShortcut"
        // This Qt's linter does not know QtQuick's StandardKey.
        // qmllint disable unqualified
        sequences: [StandardKey.Quit, "Ctrl+Q"]
        // qmllint enable unqualified
        context: Qt.ApplicationShortcut
        onActivated: window.close()
        onActivatedAmbiguously: window.close()
    }

    // Rebuilt whenever the choice changes: the root view starts afresh after the gate.
    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent

        readonly property bool showsRootView: window.shell.showsRootView

        // What is shown now ("rootView" or "gate"); a screen is made only when the choice changes.
        property string shown

        function load() {
            const wanted = showsRootView ? "rootView" : "gate";
            if (wanted === shown)
                return;
            shown = wanted;
            if (showsRootView)
                setSource("ContentView.qml", {
                        "objectName": "contentView",
                        "store": window.shell.store,
                        "auth": window.shell.auth,
                        "desktop": window.shell.desktop,
                        "audioOutputFactory": window.shell.audioOutputFactory,
                        "webEngineWarmUp": window.shell.webEngineWarmUp,
                        "signInRequired": !window.shell.isUIPreview
                    });
            else
                setSource("qrc:/qt-project.org/imports/Brisola/Updates/UpdateGateView.qml", {
                        "controller": window.shell.updates
                    });
        }

        onShowsRootViewChanged: load()
        Component.onCompleted: load()
    }
}
