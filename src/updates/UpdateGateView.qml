pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Brisola.Ui
import Brisola.Updates

// The full-window gate shown until the application is current: an icon, a title and a message for
// the controller's state, then a progress bar, a small spinner or the state's buttons.
Rectangle {
    id: gate

    required property UpdateController controller

    // The system's cyan, fixed here so the gate looks the same on every desktop.
    readonly property color cyan: "#32ADE6"
    readonly property int kind: controller.gateKind
    readonly property bool working: kind === UpdateController.Working
    readonly property string iconName: {
        switch (kind) {
        case UpdateController.UpdateRequired:
        case UpdateController.Working:
            return "arrow.down.circle";
        case UpdateController.Failed:
            return "wifi.exclamationmark";
        default:
            return "sparkles";
        }
    }
    readonly property string title: {
        switch (kind) {
        case UpdateController.UpdateRequired:
            return "Update required";
        case UpdateController.Working:
            return "Updating Brisola";
        case UpdateController.Failed:
            return "We could not update Brisola";
        case UpdateController.Ready:
            return "Brisola is up to date";
        default:
            return "Checking Brisola";
        }
    }
    readonly property string message: {
        switch (kind) {
        case UpdateController.UpdateRequired:
            return "Install Brisola " + controller.gateVersion + " to continue. Updates protect the engine and keep your charts compatible.";
        case UpdateController.Working:
            return controller.gateMessage;
        case UpdateController.Failed:
            return controller.gateMessage + " Try again. If it still fails, download Brisola again.";
        case UpdateController.Ready:
            return "Opening your studio.";
        default:
            return "Looking for the latest version before opening your studio.";
        }
    }
    // "progress", "spinner" or "buttons"
    readonly property string bottomElement: working && controller.gateHasProgress ? "progress" : (working || kind === UpdateController.Checking ? "spinner" : "buttons")
    // The button row, "Quit" first: [title, prominent, action]
    readonly property var buttons: {
        switch (kind) {
        case UpdateController.UpdateRequired:
            return [["Quit", false, "quit"], ["Update now", true, "install"]];
        case UpdateController.Failed:
            return [["Quit", false, "quit"], ["Retry", false, "retry"], ["Download Brisola", true, "download"]];
        case UpdateController.Ready:
            return [["Quit", false, "quit"], ["Retry", true, "retry"]];
        default:
            return [];
        }
    }

    function trigger(action: string) {
        if (action === "quit")
            Qt.quit();
        else if (action === "install")
            gate.controller.checkForUpdates();
        else if (action === "retry")
            gate.controller.retry();
        else if (action === "download")
            gate.controller.openDownloadPage();
    }

    color: "white"

    Column {
        id: content
        anchors.centerIn: parent
        width: Math.min(gate.width, 480 + 2 * padding)
        spacing: 18
        padding: 48

        SymbolIcon {
            objectName: "gateIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: gate.iconName
            size: 34
            weight: Font.Thin
            color: gate.cyan
        }
        Text {
            objectName: "gateTitle"
            width: Math.min(implicitWidth, content.width - 2 * content.padding)
            anchors.horizontalCenter: parent.horizontalCenter
            text: gate.title
            textFormat: Text.PlainText
            font: SystemStyle.system(32, Font.Light)
            color: Qt.rgba(0.02, 0.08, 0.16, 1)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "gateMessage"
            width: Math.min(implicitWidth, content.width - 2 * content.padding)
            anchors.horizontalCenter: parent.horizontalCenter
            text: gate.message
            textFormat: Text.PlainText
            font: SystemStyle.system(15, Font.Light)
            color: SystemStyle.secondaryLabel
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            objectName: "gateBottom"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(progressBar.visible ? progressBar.width : 0, spinner.visible ? spinner.width : 0, buttonRow.visible ? buttonRow.width : 0)
            height: Math.max(progressBar.visible ? progressBar.height : 0, spinner.visible ? spinner.height : 0, buttonRow.visible ? buttonRow.height : 0)

            ProgressBar {
                id: progressBar
                objectName: "gateProgressBar"
                anchors.centerIn: parent
                visible: gate.bottomElement === "progress"
                width: 320
                height: 6
                from: 0
                to: 1
                value: gate.controller.gateProgress
                background: Rectangle {
                    radius: 3
                    color: Qt.rgba(0, 0, 0, 0.08)
                }
                contentItem: Item {
                    Rectangle {
                        width: progressBar.visualPosition * parent.width
                        height: parent.height
                        radius: 3
                        color: gate.cyan
                    }
                }
            }
            BusyIndicator {
                id: spinner
                objectName: "gateSpinner"
                anchors.centerIn: parent
                visible: gate.bottomElement === "spinner"
                running: visible
                width: 20
                height: 20
                padding: 0
            }
            Row {
                id: buttonRow
                objectName: "gateButtons"
                anchors.centerIn: parent
                visible: gate.bottomElement === "buttons"
                spacing: 10

                Repeater {
                    model: gate.buttons

                    T.Button {
                        id: button

                        required property var modelData
                        readonly property bool prominent: modelData[1]

                        objectName: modelData[2] + "Button"
                        text: modelData[0]
                        implicitHeight: 42
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        leftPadding: prominent ? 22 : 18
                        rightPadding: prominent ? 22 : 18
                        topPadding: 0
                        bottomPadding: 0
                        focusPolicy: Qt.TabFocus
                        onClicked: gate.trigger(button.modelData[2])

                        contentItem: Text {
                            text: button.text
                            textFormat: Text.PlainText
                            font: SystemStyle.body
                            color: SystemStyle.label
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            opacity: button.pressed ? 0.6 : 1
                        }
                        background: Rectangle {
                            visible: button.prominent
                            radius: 10
                            color: gate.cyan
                        }
                    }
                }
            }
        }
        // When no browser opened: the address, selectable so it can be copied into one by hand.
        Column {
            objectName: "downloadNotice"
            width: content.width - 2 * content.padding
            visible: gate.kind === UpdateController.Failed && gate.controller.downloadNotice !== ""
            spacing: 4

            Text {
                objectName: "downloadNoticeText"
                width: parent.width
                text: gate.controller.downloadNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: SystemStyle.system(13, Font.Light)
                color: SystemStyle.secondaryLabel
            }
            // A read-only TextInput rather than a TextEdit: with the address selected it still
            // leaves the window's keys (Ctrl+Q, Ctrl+R) to the window, and copies with Ctrl+C.
            TextInput {
                objectName: "downloadAddress"
                width: parent.width
                text: String(gate.controller.downloadURL)
                wrapMode: TextInput.WrapAnywhere
                horizontalAlignment: TextInput.AlignHCenter
                readOnly: true
                selectByMouse: true
                font: SystemStyle.system(13, Font.Light)
                color: SystemStyle.secondaryLabel
                selectionColor: gate.cyan
            }
        }
    }
}
