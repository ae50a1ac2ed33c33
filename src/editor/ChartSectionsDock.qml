import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Editor

// The ids of this file are used inside its inline components and delegates, which this Qt's
// linter cannot follow.
// qmllint disable unqualified

// The chart editor's sections dock: the count, the field and button that add a section, the
// section analysis, its message and the list of sections with their measures.
ColumnLayout {
    id: dock

    required property ChartEditorViewModel model
    required property bool hasAudio
    // The add field's text; the screen keeps it.
    property string newSection

    signal newSectionEdited(string text)
    signal addSection
    signal analyze

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 7

        SymbolIcon {
            name: "square.stack.3d.up.fill"
            size: 13
            weight: Font.DemiBold
            color: Brand.ink
        }
        Text {
            text: "Sections"
            textFormat: Text.PlainText
            font: BrandFont.face("Sora-Bold", 14)
            color: Brand.ink
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "sectionCount"
            text: String(dock.model.sections.length)
            textFormat: Text.PlainText
            font: SystemStyle.system(12, Font.Bold)
            color: Brand.accent
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        TextField {
            id: sectionField
            objectName: "sectionField"
            Layout.fillWidth: true
            placeholderText: "Intro, Verse, Chorus..."
            text: dock.newSection
            font: SystemStyle.body
            color: Brand.ink
            onTextEdited: dock.newSectionEdited(text)
            onAccepted: dock.addSection()
            background: Rectangle {
                implicitHeight: 28
                radius: 6
                color: "white"
                border.width: 1
                border.color: sectionField.activeFocus ? Brand.accent : Brand.line
            }
        }
        PlainButton {
            objectName: "addSectionButton"
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Accessible.name: "Add section"
            onClicked: dock.addSection()
            contentItem: Rectangle {
                radius: 14
                color: Brand.accent
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "plus"
                    size: 11
                    weight: Font.Bold
                    color: Brand.ink
                }
            }
        }
    }

    PlainButton {
        id: analysisButton
        objectName: "analysisButton"
        Layout.fillWidth: true
        enabled: !dock.model.analyzingSections && dock.hasAudio
        opacity: enabled ? 1 : 0.5
        onClicked: dock.analyze()
        contentItem: Rectangle {
            implicitHeight: analysisRow.implicitHeight + 14
            radius: 8
            color: Brand.accent

            RowLayout {
                id: analysisRow
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 7

                Item {
                    Layout.fillWidth: true
                }
                BusyIndicator {
                    objectName: "analysisSpinner"
                    visible: dock.model.analyzingSections
                    running: visible
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                }
                SymbolIcon {
                    visible: !dock.model.analyzingSections
                    name: "wand.and.stars"
                    size: 12
                    weight: Font.Bold
                    color: Brand.ink
                }
                Text {
                    objectName: "analysisText"
                    Layout.maximumWidth: analysisRow.width - 40
                    text: dock.model.analyzingSections ? dock.model.sectionsAnalysis : "Analyze sections with AI"
                    textFormat: Text.PlainText
                    font: SystemStyle.system(12, Font.Bold)
                    color: Brand.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }
    }

    MessageLine {
        objectName: "noAudioMessage"
        visible: !dock.hasAudio
        symbol: "waveform.slash"
        text: "This chart has no reference audio to listen to."
        tint: SystemStyle.secondaryLabel
    }
    MessageLine {
        objectName: "sectionsErrorMessage"
        visible: dock.hasAudio && dock.model.sectionsError !== ""
        symbol: "exclamationmark.triangle.fill"
        text: dock.model.sectionsError
        tint: Brand.coral
    }

    MessageLine {
        objectName: "emptySectionsMessage"
        visible: dock.model.sections.length === 0
        symbol: "mappin.and.ellipse"
        text: "Anchors to the measure currently playing."
        tint: SystemStyle.secondaryLabel
    }

    ListView {
        id: sectionList
        objectName: "sectionList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 220)
        visible: dock.model.sections.length > 0
        clip: true
        spacing: 6
        model: dock.model.sections
        ScrollIndicator.vertical: ScrollIndicator {
        }

        delegate: Rectangle {
            id: row
            required property var modelData
            width: ListView.view.width
            implicitHeight: rowContent.implicitHeight + 14
            radius: 8
            color: Brand.soft

            RowLayout {
                id: rowContent
                anchors.fill: parent
                anchors.leftMargin: 9
                anchors.rightMargin: 9
                anchors.topMargin: 7
                anchors.bottomMargin: 7
                spacing: 8

                PlainButton {
                    objectName: "sectionRow"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    onClicked: dock.model.scrollTarget = row.modelData.measureID
                    contentItem: Column {
                        spacing: 2
                        Text {
                            width: parent.width
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            font: SystemStyle.system(12, Font.Bold)
                            color: Brand.ink
                            elide: Text.ElideRight
                        }
                        Text {
                            text: "Measure " + row.modelData.measureNumber
                            textFormat: Text.PlainText
                            font: SystemStyle.system(11, Font.Normal)
                            color: SystemStyle.secondaryLabel
                        }
                    }
                }
                PlainButton {
                    objectName: "deleteSection"
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    Accessible.name: "Delete " + row.modelData.title
                    onClicked: dock.model.deleteSection(row.modelData.id)
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "trash"
                            size: 12
                            weight: Font.Normal
                            color: SystemStyle.secondaryLabel
                        }
                    }
                }
            }
        }
    }

    component MessageLine: RowLayout {
        id: line

        property string symbol
        property string text
        property color tint

        Layout.fillWidth: true
        spacing: 6

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            name: line.symbol
            size: 11
            weight: Font.Normal
            color: line.tint
        }
        TextEdit {
            Layout.fillWidth: true
            text: line.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: SystemStyle.system(11, Font.Normal)
            color: line.tint
        }
    }
}
