import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// Stand-in for the sign-in gate until the gate itself is built: signs in through the sign-in store
// and shows its status line.
Rectangle {
    id: gate

    property var auth: null

    color: Brand.appBackground

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(460, gate.width - 48)
        spacing: 16

        BrandLogoView {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 164
            Layout.preferredHeight: 44
        }
        PageHeader {
            Layout.alignment: Qt.AlignHCenter
            title: "Sign in"
            subtitle: "This page is a stand-in for the sign-in gate."
        }
        Text {
            objectName: "signInStatus"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: gate.auth ? gate.auth.status : ""
            textFormat: Text.PlainText
            font: SystemStyle.body
            color: SystemStyle.secondaryLabel
        }
        PrimaryButton {
            objectName: "signInButton"
            Layout.alignment: Qt.AlignHCenter
            title: gate.auth && gate.auth.isSigningIn ? "Cancel" : "Sign in"
            systemImage: "person.crop.circle"
            enabled: gate.auth !== null
            onClicked: {
                if (gate.auth.isSigningIn)
                    gate.auth.cancelSignIn();
                else
                    gate.auth.signIn();
            }
        }
    }
}
