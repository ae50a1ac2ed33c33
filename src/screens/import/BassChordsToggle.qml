import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The bass-chord option of the next import, with what it changes in the chart.
Rectangle {
    id: card

    required property ProjectStore store
    readonly property bool on: store ? store.detectBassChords : true

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Brand.soft
    border.width: 1
    border.color: Brand.line

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 6

        Switch {
            id: toggle
            objectName: "bassSwitch"
            padding: 0
            checked: card.on
            text: "Link the bass chords"
            font: SystemStyle.callout
            onToggled: {
                if (card.store)
                    card.store.detectBassChords = checked;
            }
            indicator: Rectangle {
                x: toggle.leftPadding
                y: (toggle.height - height) / 2
                implicitWidth: 34
                implicitHeight: 20
                radius: 10
                color: toggle.checked ? Brand.accent : Brand.line
                Rectangle {
                    x: toggle.checked ? parent.width - width - 2 : 2
                    y: 2
                    width: 16
                    height: 16
                    radius: 8
                    color: "white"
                    Behavior on x  {
                        enabled: AppMotion.enabled
                        MotionAnimation {
                            duration: AppMotion.standard
                        }
                    }
                }
            }
            contentItem: Text {
                leftPadding: toggle.indicator.width + 10
                text: toggle.text
                textFormat: Text.PlainText
                font: toggle.font
                color: Brand.ink
                verticalAlignment: Text.AlignVCenter
            }
        }
        Text {
            objectName: "bassExplanation"
            Layout.fillWidth: true
            text: ImportWizardRules.bassExplanation(card.on)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: SystemStyle.caption
            color: SystemStyle.secondaryLabel
        }
    }
}
