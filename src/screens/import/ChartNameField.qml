pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The chart name: edits the store's draft name through the name rule on every keystroke, and
// trims the end when editing finishes. A counter of the characters left shows near the limit.
ColumnLayout {
    id: nameField

    required property ProjectStore store
    readonly property string name: store ? store.chartName : ""
    readonly property int remaining: ChartNameRule.remaining(name)
    readonly property bool showsCounter: ChartNameRule.showsCounter(name)
    readonly property alias focused: input.activeFocus
    readonly property alias input: input

    spacing: 4
    Layout.maximumWidth: 620

    function finishEditing() {
        if (store)
            store.chartName = ChartNameRule.finished(input.text);
    }

    // The field shows the stored value, also when it changes elsewhere (a new file, a reset).
    onNameChanged: {
        if (input.text !== name)
            input.text = name;
    }

    FieldEyebrow {
        label: "Chart name"
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight + 9

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 12

            TextField {
                id: input
                objectName: "chartNameInput"
                Layout.fillWidth: true
                background: null
                padding: 0
                leftPadding: 0
                rightPadding: 0
                placeholderText: "Name for the PDF"
                placeholderTextColor: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.3)
                font: BrandFont.font(22, Font.Light)
                color: Brand.ink
                selectionColor: Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.45)
                selectedTextColor: Brand.ink
                cursorDelegate: Rectangle {
                    width: 1.5
                    color: Brand.accent
                    visible: nameField.input.cursorVisible
                }
                Component.onCompleted: text = nameField.name
                onTextEdited: {
                    if (!nameField.store)
                        return;
                    const cursor = cursorPosition;
                    const ruled = ChartNameRule.typing(text);
                    const removed = text.length - ruled.length;
                    nameField.store.chartName = ruled;
                    if (text !== ruled)
                        text = ruled;
                    cursorPosition = Math.max(0, Math.min(ruled.length, cursor - removed));
                }
                onEditingFinished: nameField.finishEditing()
                onActiveFocusChanged: {
                    if (!activeFocus)
                        nameField.finishEditing();
                }
            }

            Text {
                objectName: "nameCounter"
                visible: opacity > 0
                opacity: nameField.showsCounter ? 1 : 0
                text: String(Math.max(0, nameField.remaining))
                textFormat: Text.PlainText
                font: SystemStyle.caption
                color: nameField.remaining <= 0 ? Brand.coral : SystemStyle.secondaryLabel
                Behavior on opacity  {
                    enabled: AppMotion.enabled
                    MotionAnimation {
                        duration: AppMotion.standard
                    }
                }
            }
        }

        Rectangle {
            objectName: "nameUnderline"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: input.activeFocus ? 1.5 : 1
            color: input.activeFocus ? Brand.accent : Brand.line
            Behavior on height  {
                enabled: AppMotion.enabled
                MotionAnimation {
                    duration: AppMotion.standard
                }
            }
        }
    }
}
