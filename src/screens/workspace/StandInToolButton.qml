import QtQuick
import Brisola.Ui

// One route of a stand-in in the top bar: an object with objectName, title, systemImage, visible
// and run (a function).
TopBarToolButton {
    id: button

    required property var modelData

    objectName: modelData.objectName
    visible: modelData.visible !== false
    title: modelData.title
    systemImage: modelData.systemImage
    onClicked: button.modelData.run()
}
