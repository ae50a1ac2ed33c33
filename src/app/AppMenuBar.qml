pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brisola.Ui
import Brisola.App

// The window's small menu strip: "Reload library" (Ctrl+R) and "Quit" (Ctrl+Q), both also the
// window's shortcuts, and "Check for updates…", enabled while the updater can check.
MenuBar {
    id: bar

    required property AppShell shell

    // Asked by "Quit"; the window ends as when it is closed.
    signal quitRequested

    background: Rectangle {
        implicitHeight: 26
        color: Brand.soft

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Brand.line
        }
    }

    delegate: MenuBarItem {
        id: title
        topPadding: 4
        bottomPadding: 4
        leftPadding: 10
        rightPadding: 10
        font: SystemStyle.system(12, Font.Normal)

        contentItem: Text {
            text: title.text
            textFormat: Text.PlainText
            font: title.font
            color: Brand.ink
        }
        background: Rectangle {
            color: title.highlighted ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.25) : "transparent"
        }
    }

    component CommandMenu: Menu {
        topPadding: 5
        bottomPadding: 5

        background: Rectangle {
            implicitWidth: 220
            radius: 8
            color: "white"
            border.width: 1
            border.color: Brand.line
        }
    }

    component CommandItem: MenuItem {
        id: item
        property string shortcutText
        leftPadding: 14
        rightPadding: 14
        font: SystemStyle.system(13, Font.Normal)

        contentItem: RowLayout {
            spacing: 28

            Text {
                Layout.fillWidth: true
                text: item.text
                textFormat: Text.PlainText
                font: item.font
                color: Brand.ink
                opacity: item.enabled ? 1 : 0.4
            }
            Text {
                visible: text !== ""
                text: item.shortcutText
                textFormat: Text.PlainText
                font: item.font
                color: SystemStyle.secondaryLabel
            }
        }
        background: Rectangle {
            implicitWidth: 220
            implicitHeight: 30
            x: 5
            width: item.width - 10
            radius: 5
            color: item.highlighted ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.25) : "transparent"
        }
    }

    CommandMenu {
        objectName: "fileMenu"
        title: "File"

        CommandItem {
            objectName: "reloadLibraryItem"
            text: "Reload library"
            shortcutText: "Ctrl+R"
            onTriggered: bar.shell.reloadLibrary()
        }
        MenuSeparator {}
        CommandItem {
            objectName: "quitItem"
            text: "Quit"
            shortcutText: "Ctrl+Q"
            onTriggered: bar.quitRequested()
        }
    }

    CommandMenu {
        objectName: "helpMenu"
        title: "Help"

        CommandItem {
            objectName: "checkForUpdatesItem"
            text: "Check for updates\u2026"
            enabled: bar.shell.canCheckForUpdates
            onTriggered: bar.shell.checkForUpdates()
        }
    }
}
