import QtQuick
import Brisola.Ui
import Brisola.Account

// The Google button and the sign-in status line under it; while a sign-in runs, the button is
// disabled, the sign-in address is offered for any browser on this computer (for when none came
// up) and a "Cancel" link ends the wait. A copy without an identity configuration says so instead
// of offering a button that cannot work.
Column {
    id: view

    required property AuthStore auth

    spacing: 14

    Text {
        objectName: "signInNotSetUp"
        visible: !view.auth.isSignInSetUp
        width: parent.width
        text: view.auth.signInSetUpProblem !== "" ? view.auth.signInSetUpProblem : "Sign-in is not set up for this copy of Brisola. Its README explains how to set it up, under “Signing in”."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: SystemStyle.system(SystemStyle.callout.pixelSize, Font.Bold)
        color: Brand.ink
    }

    Column {
        objectName: "signInBlock"
        visible: view.auth.isSignInSetUp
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

    Column {
        id: link
        objectName: "signInLink"
        property bool copied: false
        visible: view.auth.signInAddress !== ""
        width: parent.width
        spacing: 8
        onVisibleChanged: copied = false

        // Where no browser could be started, the status line above already says this.
        Text {
            objectName: "signInLinkHeading"
            visible: view.auth.signInBrowserOpened
            width: parent.width
            text: "If no browser opened, open this link in a browser on this computer:"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: SystemStyle.caption
            color: SystemStyle.secondaryLabel
        }
        Rectangle {
            width: parent.width
            height: 36
            radius: 10
            color: Brand.soft
            border.width: 1
            border.color: addressField.activeFocus ? Brand.accent : Brand.line

            // Shown whole (and selectable) while it has focus, elided in the middle otherwise.
            Text {
                objectName: "signInAddressText"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                visible: !addressField.activeFocus
                verticalAlignment: Text.AlignVCenter
                text: view.auth.signInAddress
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: SystemStyle.caption
                color: Brand.ink
            }
            TextInput {
                id: addressField
                objectName: "signInAddressField"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                opacity: activeFocus ? 1 : 0
                verticalAlignment: TextInput.AlignVCenter
                text: view.auth.signInAddress
                readOnly: true
                selectByMouse: true
                clip: true
                font: SystemStyle.caption
                color: Brand.ink
                selectionColor: Brand.accent
                selectedTextColor: Brand.ink
                Accessible.name: "Sign-in link"
                onActiveFocusChanged: {
                    if (activeFocus)
                        selectAll();
                }
            }
        }
        PlainButton {
            objectName: "copyLink"
            Accessible.name: link.copied ? "Link copied" : "Copy link"
            onClicked: {
                view.auth.copySignInAddress();
                link.copied = true;
            }
            contentItem: Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: link.copied ? "checkmark.circle.fill" : "doc.on.doc"
                    size: SystemStyle.caption.pixelSize + 2
                    color: Brand.ink
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: link.copied ? "Link copied" : "Copy link"
                    textFormat: Text.PlainText
                    font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold)
                    color: Brand.ink
                }
            }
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
