import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui

// A modal alert over its parent: a title, a message and "OK".
Dialog {
    id: alert

    property string message

    anchors.centerIn: parent
    width: Math.min(380, (parent ? parent.width : 428) - 48)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    topPadding: 8

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: 1
        border.color: Brand.line
    }

    header: Text {
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        text: alert.title
        textFormat: Text.PlainText
        font: SystemStyle.headline
        color: Brand.ink
    }

    contentItem: Text {
        objectName: "alertText"
        text: alert.message
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: SystemStyle.body
        color: Brand.ink
    }

    footer: Item {
        implicitHeight: ok.implicitHeight + 20

        PrimaryButton {
            id: ok
            objectName: "alertOK"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.top: parent.top
            title: "OK"
            onClicked: alert.close()
        }
    }
}
