import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Brisola.Ui
import Brisola.Account

// The whole window while nobody is signed in: the studio backdrop under two darkening gradients,
// the hero and the white login card, side by side on wide windows and stacked in a scroll view on
// narrow ones. It never navigates: the root view replaces it once a user is published.
Item {
    id: gate

    required property AuthStore auth

    readonly property bool sideBySide: LoginGateLayout.isSideBySide(width)
    // The shipped backdrop; empty (tests) or missing, the midnight fill shows instead.
    property url photo: Resources.url("BRAND/login-studio.jpg")

    component LoginHero: Column {
        spacing: 18

        Row {
            spacing: 12
            BrandLogoView {
                width: 176
                height: 48
                contrast: BrandLogoView.Contrast.OnDark
                anchors.verticalCenter: parent.verticalCenter
            }
            BetaBadge {
                title: "BRISOLA"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Column {
            width: parent.width
            spacing: 9
            BrizText {
                width: parent.width
                text: "Listen to the song.\nSee the chart."
                size: 58
                weight: Font.Bold
                color: "white"
                wrapMode: Text.Wrap
            }
            Text {
                width: Math.min(parent.width, 620)
                text: "Music AI that turns audio into chords, sections, key and tempo for your next rehearsal."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: SystemStyle.system(SystemStyle.title3.pixelSize, Font.Light)
                color: Qt.rgba(1, 1, 1, 0.74)
            }
        }
        Flow {
            width: parent.width
            spacing: 20
            LoginSignal {
                icon: "sparkles"
                title: "Music AI"
            }
            LoginSignal {
                icon: "bolt.fill"
                title: "Fast results"
            }
            LoginSignal {
                icon: "doc.richtext"
                title: "PDF editable"
            }
        }
    }

    component LoginCard: Item {
        id: loginCard

        required property AuthStore auth

        implicitHeight: cardColumn.implicitHeight + 68

        DropShadow {
            anchors.fill: cardShape
            source: cardShape
            radius: 38
            samples: 77
            verticalOffset: 20
            color: Qt.rgba(0, 0, 0, 0.28)
            transparentBorder: true
        }
        Rectangle {
            id: cardShape
            anchors.fill: parent
            radius: 28
            color: Qt.rgba(1, 1, 1, 0.97)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.5)
        }
        Column {
            id: cardColumn
            x: 34
            y: 34
            width: parent.width - 68
            spacing: 18

            Column {
                width: parent.width
                spacing: 8
                BrizText {
                    width: parent.width
                    text: "Enter Brisola"
                    size: 36
                    weight: Font.Bold
                    color: Brand.ink
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    text: "A Google account securely keeps your workspace and progress in sync."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SystemStyle.callout
                    color: SystemStyle.secondaryLabel
                }
            }
            AccountAuthView {
                width: parent.width
                auth: loginCard.auth
            }
        }
    }

    clip: true

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Brand.midnight
    }
    Image {
        objectName: "photo"
        anchors.fill: parent
        visible: String(gate.photo) !== "" && status === Image.Ready
        source: gate.photo
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: Qt.rgba(Brand.midnight.r, Brand.midnight.g, Brand.midnight.b, 0.96)
            }
            GradientStop {
                position: 0.5
                color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.76)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0, 0, 0.52)
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(0, 0, 0, 0.44)
            }
            GradientStop {
                position: 0.5
                color: "transparent"
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0, 0, 0.58)
            }
        }
    }

    // Side by side: a row of at most 1300 points (padding included), centred. It scrolls only
    // when the window is too low for it, so that every control stays reachable.
    Flickable {
        id: sideScroller
        objectName: "sideBySideScroller"
        visible: gate.sideBySide
        anchors.fill: parent
        contentWidth: width
        contentHeight: sideRow.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        onContentHeightChanged: gate.showSignInLink(sideScroller)
        ScrollBar.vertical: ScrollBar {
            policy: sideScroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Item {
            id: sideRow
            objectName: "sideBySide"
            width: Math.min(gate.width, 1300)
            height: Math.max(gate.height, Math.max(sideHero.height, sideCard.height) + 96)
            x: (gate.width - width) / 2

            LoginHero {
                id: sideHero
                x: 64
                width: parent.width - 128 - 54 - 430
                anchors.verticalCenter: parent.verticalCenter
            }
            LoginCard {
                id: sideCard
                x: parent.width - 64 - 430
                width: 430
                anchors.verticalCenter: parent.verticalCenter
                auth: gate.auth
            }
        }
    }

    // The sign-in link appears at the card's foot: on a low window, scroll it into view once the
    // card has grown to hold it.
    function showSignInLink(scroller) {
        if (gate.auth.signInAddress !== "")
            scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height);
    }

    // Stacked: one column of at most 700 points, centred, in a scroll view whose bar shows when
    // there is more below.
    Flickable {
        id: stacked
        objectName: "stacked"
        visible: !gate.sideBySide
        anchors.fill: parent
        contentWidth: width
        contentHeight: stackedColumn.height + 136
        boundsBehavior: Flickable.StopAtBounds
        onContentHeightChanged: gate.showSignInLink(stacked)
        ScrollBar.vertical: ScrollBar {
            policy: stacked.contentHeight > stacked.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: stackedColumn
            objectName: "stackedColumn"
            readonly property real padding: LoginGateLayout.stackedPadding(gate.width)
            x: (gate.width - Math.min(gate.width, 700)) / 2 + padding
            y: 68
            width: Math.min(gate.width, 700) - 2 * padding
            spacing: 28

            LoginHero {
                width: parent.width
            }
            LoginCard {
                width: Math.min(parent.width, 500)
                auth: gate.auth
            }
        }
    }
}
