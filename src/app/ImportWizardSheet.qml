import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui

// Stand-in for the import wizard sheet until the wizard itself is built: it shows the draft the
// shell prepared (the file and the status line) and closes.
Popup {
    id: sheet

    property var store: null

    // The wizard finished a transcription.
    signal completed

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    // 880 x 590, down to what the window leaves (the wizard wants at least 800 x 560).
    width: Math.min(880, parent ? parent.width - 24 : 880)
    height: Math.min(590, parent ? parent.height - 24 : 590)
    padding: 32
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        radius: 14
        color: SystemStyle.background
        border.width: 1
        border.color: Brand.line
    }

    contentItem: ColumnLayout {
        spacing: 14

        PageHeader {
            Layout.fillWidth: true
            title: "Import audio"
            subtitle: "The import wizard is a stand-in; the full wizard comes later."
        }
        Text {
            objectName: "wizardStatus"
            Layout.fillWidth: true
            text: sheet.store ? sheet.store.status : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: SystemStyle.body
            color: Brand.ink
        }
        Text {
            objectName: "wizardAudio"
            Layout.fillWidth: true
            visible: text !== ""
            text: sheet.store && sheet.store.importedAudioURL.toString() !== "" ? "Audio: " + sheet.store.chartName : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: SystemStyle.body
            color: Brand.ink
        }
        Item {
            Layout.fillHeight: true
        }
        SecondaryButton {
            objectName: "wizardClose"
            Layout.alignment: Qt.AlignRight
            title: "Close"
            systemImage: "xmark"
            onClicked: sheet.close()
        }
    }
}
