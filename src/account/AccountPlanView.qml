import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Account

// The account page: everything is free, how many charts the library holds, and a button that
// opens a feedback mail in the user's mail program.
Flickable {
    id: page

    required property AuthStore auth
    required property int projectCount
    // The desktop services that open the mail link.
    required property QtObject desktop
    property string feedbackAddress: AccountPlanText.feedbackAddress()
    // What to tell the user when the mail could not be handed to a mail program.
    property string feedbackNotice: ""

    function openFeedbackMail() {
        page.feedbackNotice = "";
        AccountPlanText.openFeedbackMail(page.desktop, page.auth, page.feedbackAddress);
    }

    // The desktop may say so only once its opener has ended.
    Connections {
        target: AccountPlanText

        function onFeedbackMailFailed(notice: string) {
            page.feedbackNotice = notice;
        }
    }

    contentWidth: width
    contentHeight: column.implicitHeight + 64
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {
        policy: page.contentHeight > page.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    ColumnLayout {
        id: column
        objectName: "pageColumn"
        readonly property real outerWidth: Math.min(page.width, 1080)
        x: (page.width - outerWidth) / 2 + 32
        y: 32
        width: outerWidth - 64
        spacing: 22

        PageHeader {
            Layout.fillWidth: true
            title: "Brisola Free"
            subtitle: "Join Brisola completely free and turn as many songs as you need into charts."
        }

        Rectangle {
            objectName: "accessCard"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(280, card.implicitHeight + 48)
            radius: 22
            color: Brand.soft
            border.width: 1
            border.color: Brand.line

            ColumnLayout {
                id: card
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 20

                RowLayout {
                    Layout.fillWidth: true
                    BetaBadge {
                        title: "FREE"
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    SymbolIcon {
                        name: "checkmark.seal.fill"
                        size: SystemStyle.title2.pixelSize
                        weight: Font.Light
                        color: Brand.accent
                    }
                }
                BrizText {
                    Layout.fillWidth: true
                    text: "Everything included. No limits."
                    size: 34
                    weight: Font.Light
                    color: Brand.ink
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    text: "Create unlimited Charts, Vocal Charts and Nashville Charts, separate tracks and export clean PDFs. No card, no subscription and no watermark."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SystemStyle.system(SystemStyle.body.pixelSize, Font.Light)
                    color: SystemStyle.secondaryLabel
                }
                Text {
                    objectName: "countLine"
                    Layout.fillWidth: true
                    text: AccountPlanText.countLine(page.projectCount)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Light)
                    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.58)
                }
                PlainButton {
                    objectName: "feedbackButton"
                    implicitHeight: 42
                    Accessible.name: "Send feedback"
                    onClicked: page.openFeedbackMail()
                    background: Rectangle {
                        radius: 10
                        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.06)
                        border.width: 1
                        border.color: Brand.line
                    }
                    contentItem: Item {
                        implicitWidth: feedbackLabel.implicitWidth + 32
                        implicitHeight: 42
                        Row {
                            id: feedbackLabel
                            anchors.centerIn: parent
                            spacing: 7
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "paperplane"
                                size: SystemStyle.callout.pixelSize
                                weight: Font.Light
                                color: Brand.ink
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Send feedback"
                                textFormat: Text.PlainText
                                font: SystemStyle.system(SystemStyle.callout.pixelSize, Font.Light)
                                color: Brand.ink
                            }
                        }
                    }
                }
                // Selectable, so the address can be copied into any mail program.
                TextEdit {
                    objectName: "feedbackNotice"
                    Layout.fillWidth: true
                    visible: page.feedbackNotice !== ""
                    text: page.feedbackNotice
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Light)
                    color: Brand.coral
                    selectionColor: Brand.accent
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: "Your charts stay on your computer — they are yours."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Light)
            color: SystemStyle.secondaryLabel
        }
    }
}
