import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// The transcriptions list without transcriptions: a title, a hint and an "Import audio" button.
Item {
    id: state

    signal importAudio

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 18

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "No transcriptions"
            textFormat: Text.PlainText
            font: SystemStyle.system(17, Font.Bold)
            color: Brand.ink
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Import audio to create your first chart."
            textFormat: Text.PlainText
            font: SystemStyle.body
            color: SystemStyle.secondaryLabel
        }
        PrimaryButton {
            objectName: "importAudioButton"
            Layout.alignment: Qt.AlignHCenter
            title: "Import audio"
            systemImage: "square.and.arrow.down"
            onClicked: state.importAudio()
        }
    }
}
