import QtQuick
import Brisola.Ui
import Brisola.Account

// The Google button and the sign-in status line under it; while a sign-in runs, the button is
// disabled and a "Cancel" link ends the wait.
Column {
    id: view

    required property AuthStore auth

    spacing: 14

    Column {
        objectName: "signInBlock"
        width: parent.width
        spacing: 14
        enabled: !view.auth.isSigningIn

        PlainButton {
            id: googleButton
            objectName: "googleButton"
            width: parent.width
            implicitHeight: 56
            opacity: enabled ? 1 : 0.55
            Accessible.name: view.auth.isSigningIn ? "Connecting to Google…" : "Continue with Google"
            onClicked: view.auth.signIn()

            transform: Translate {
                y: lift.offset
            }
            MotionHover {
                id: lift
            }

            background: Rectangle {
                radius: 16
                color: Brand.signal
                border.width: 1
                border.color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.1)
            }
            contentItem: Item {
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    Rectangle {
                        width: 30
                        height: 30
                        radius: 15
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                        GoogleLogoView {
                            anchors.centerIn: parent
                            width: 19
                            height: 19
                        }
                    }
                    Text {
                        objectName: "googleButtonLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.auth.isSigningIn ? "Connecting to Google…" : "Continue with Google"
                        textFormat: Text.PlainText
                        font: SystemStyle.system(SystemStyle.body.pixelSize, Font.Bold)
                        color: Brand.ink
                    }
                }
                SymbolIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.right"
                    size: SystemStyle.callout.pixelSize
                    weight: Font.Bold
                    color: Brand.ink
                }
            }
        }

        Text {
            objectName: "statusLine"
            visible: view.auth.status !== ""
            width: parent.width
            text: view.auth.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold)
            color: LoginGateLayout.isErrorStatus(view.auth.status) ? Brand.coral : SystemStyle.secondaryLabel
        }
    }

    PlainButton {
        objectName: "cancelSignIn"
        visible: view.auth.isSigningIn
        Accessible.name: "Cancel"
        onClicked: view.auth.cancelSignIn()
        contentItem: Text {
            text: "Cancel"
            textFormat: Text.PlainText
            font: {
                const f = SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold);
                f.underline = true;
                return f;
            }
            color: Brand.ink
        }
    }
}
