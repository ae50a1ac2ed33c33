import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui

// A modal alert over its parent: a title, a message and "OK"; with a `folder`, also that folder's
// path, selectable, so the user can find by hand what the message is about.
Dialog {
    id: alert

    property string message
    property string folder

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

    contentItem: Column {
        spacing: 10

        Text {
            objectName: "alertText"
            width: parent.width
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: SystemStyle.body
            color: Brand.ink
        }
        Text {
            visible: alert.folder !== ""
            width: parent.width
            text: "It is in this folder:"
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: SystemStyle.caption
            color: SystemStyle.secondaryLabel
        }
        Rectangle {
            visible: alert.folder !== ""
            width: parent.width
            height: folderText.implicitHeight + 16
            radius: 8
            color: Brand.soft
            border.width: 1
            border.color: folderText.activeFocus ? Brand.accent : Brand.line

            TextEdit {
                id: folderText
                objectName: "alertFolder"
                anchors.fill: parent
                anchors.margins: 8
                text: alert.folder
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                readOnly: true
                selectByMouse: true
                font: SystemStyle.caption
                color: Brand.ink
                selectionColor: Brand.accent
                selectedTextColor: Brand.ink
                Accessible.name: "Folder"
            }
        }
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
