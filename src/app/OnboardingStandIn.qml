import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// Stand-in for onboarding until it is built: finishing it marks onboarding complete with the
// default instrument.
Rectangle {
    id: page

    property var auth: null

    color: Brand.appBackground

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(460, page.width - 48)
        spacing: 16

        PageHeader {
            Layout.alignment: Qt.AlignHCenter
            title: "Onboarding"
            subtitle: "This page is a stand-in for the three onboarding steps."
        }
        PrimaryButton {
            objectName: "finishOnboarding"
            Layout.alignment: Qt.AlignHCenter
            title: "Start"
            systemImage: "arrow.right"
            enabled: page.auth !== null
            onClicked: page.auth.completeOnboarding(page.auth.displayName, "Bass")
        }
    }
}
