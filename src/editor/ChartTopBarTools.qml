import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Editor

// The ids of this file are used inside its inline components and delegates, which this Qt's
// linter cannot follow, nor the C++ types and maps they hand over.
// qmllint disable unqualified type property

// The chart editor's tools in the workspace top bar: undo, the note value of the selected beat,
// the Edit menu, the switch to the stems studio, the tempo, the transposition and the exports.
Row {
    id: tools

    required property ChartEditorViewModel model
    // title, key, bpm and hasAudio of the open transcription.
    required property var project
    // Leaves for the stems studio; null when the workspace offers none.
    property var separateTracks: null
    // A narrow window: the tempo (also on the page) goes, and the switch to the stems studio and
    // the exports gather in a More menu, so that every control stays inside the window.
    property bool compact: false

    readonly property string keyText: ChartEditorRules.keyText(model.writtenKey, model.soundingKey, model.transpose)

    spacing: compact ? 6 : 10

    TopBarToolButton {
        id: undoButton
        objectName: "undoButton"
        anchors.verticalCenter: parent.verticalCenter
        title: "Undo"
        systemImage: "arrow.uturn.backward"
        enabled: tools.model.canUndo
        opacity: enabled ? 1 : 0.45
        onClicked: tools.model.undo()

        HelpTip {
            text: "Undo the last change to the chart"
            visible: undoButton.hovered
        }
    }

    TopBarMenu {
        id: noteValueMenu
        objectName: "noteValueMenu"
        anchors.verticalCenter: parent.verticalCenter
        systemImage: "music.note"
        text: ChartEditorRules.rhythmGlyph(tools.model.selectedRhythm)
        highlighted: tools.model.selectedRhythm !== "quarter"

        // The glyphs need a face that has them; the kit's chip text uses the system face.
        contentItem: Chip {
            id: noteChip
            highlighted: noteValueMenu.highlighted

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !noteValueMenu.condensed
                name: noteValueMenu.systemImage
                size: 13
                weight: Font.Light
                color: noteChip.foreground
            }
            Text {
                objectName: "noteValueText"
                anchors.verticalCenter: parent.verticalCenter
                text: noteValueMenu.text
                textFormat: Text.PlainText
                font.family: ChartEditorRules.glyphFamily
                font.pixelSize: 14
                color: noteChip.foreground
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 10
                weight: Font.Bold
                color: noteChip.foreground
            }
        }

        HelpTip {
            text: "Choose a note value or rest for the selected beat"
            visible: noteValueMenu.hovered && !noteValueMenu.menu.visible
        }

        Binding {
            target: noteValueMenu.menu
            property: "width"
            value: 250
        }

        Instantiator {
            id: noteValueItems
            model: ChartEditorRules.rhythms
            delegate: NoteValueItem {
                required property var modelData
                objectName: "noteValue_" + modelData.value
                figure: modelData
                systemImage: tools.model.selectedRhythm === modelData.value ? "checkmark.circle.fill" : "circle"
                onTriggered: tools.model.setRhythm(modelData.value)
            }
            onObjectAdded: (index, object) => noteValueMenu.menu.insertMade(noteValueItems, index, object)
            onObjectRemoved: (index, object) => noteValueMenu.menu.removeItem(object)
        }
        MenuSeparator {
        }
        BrandMenu {
            id: wholeMeasureMenu
            title: "Apply to whole measure"
            width: 220

            Instantiator {
                id: wholeMeasureItems
                model: ChartEditorRules.rhythms
                delegate: NoteValueItem {
                    required property var modelData
                    objectName: "wholeMeasure_" + modelData.value
                    figure: modelData
                    onTriggered: tools.model.setRhythmForWholeMeasure(modelData.value)
                }
                onObjectAdded: (index, object) => wholeMeasureMenu.insertMade(wholeMeasureItems, index, object)
                onObjectRemoved: (index, object) => wholeMeasureMenu.removeItem(object)
            }
        }
    }

    TopBarMenu {
        id: editMenu
        objectName: "editMenu"
        anchors.verticalCenter: parent.verticalCenter
        systemImage: "slider.horizontal.3"
        text: "Edit"

        HelpTip {
            text: "Edit the selected beat and measure"
            visible: editMenu.hovered && !editMenu.menu.visible
        }

        Binding {
            target: editMenu.menu
            property: "width"
            value: 250
        }

        BrandMenuItem {
            text: "Add chord at selected beat"
            systemImage: "plus"
            onTriggered: tools.model.addChord()
        }
        BrandMenu {
            title: "Time signature"

            BrandMenuItem {
                text: "2 / 4"
                onTriggered: tools.model.setTimeSignature(2, 4)
            }
            BrandMenuItem {
                text: "3 / 4"
                onTriggered: tools.model.setTimeSignature(3, 4)
            }
            BrandMenuItem {
                text: "4 / 4"
                onTriggered: tools.model.setTimeSignature(4, 4)
            }
            BrandMenuItem {
                text: "6 / 8"
                onTriggered: tools.model.setTimeSignature(6, 8)
            }
        }
        BrandMenuItem {
            text: "Toggle line break"
            systemImage: "return"
            onTriggered: tools.model.toggleBreak(tools.model.selectedMeasureID)
        }
        MenuSeparator {
        }
        BrandMenuItem {
            text: "Copy measure"
            systemImage: "doc.on.doc"
            onTriggered: tools.model.copy()
        }
        BrandMenuItem {
            objectName: "pasteItem"
            text: "Paste measure"
            systemImage: "doc.on.clipboard"
            enabled: tools.model.canPaste
            onTriggered: tools.model.pasteMeasure()
        }
        BrandMenu {
            id: perSystemMenu
            title: "Measures per system"
            width: 230

            Instantiator {
                id: perSystemItems
                model: [2, 3, 4, 6, 8]
                delegate: BrandMenuItem {
                    required property int modelData
                    text: String(modelData)
                    onTriggered: tools.model.setMeasuresPerRow(modelData)
                }
                onObjectAdded: (index, object) => perSystemMenu.insertMade(perSystemItems, index, object)
                onObjectRemoved: (index, object) => perSystemMenu.removeItem(object)
            }
            MenuSeparator {
            }
            BrandMenuItem {
                text: "Clear manual line breaks"
                onTriggered: tools.model.clearAllBreaks()
            }
        }
    }

    TopBarToolButton {
        objectName: "separateTracksButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: !tools.compact && ChartEditorRules.showsSeparateTracks(tools.project.hasAudio === true)
        title: "Separate tracks"
        systemImage: "waveform"
        onClicked: if (typeof tools.separateTracks === "function")
            tools.separateTracks()
    }

    TopBarValue {
        objectName: "tempoChip"
        anchors.verticalCenter: parent.verticalCenter
        visible: !tools.compact && ChartEditorRules.showsTempo(tools.model.heading["bpm"] ?? "")
        systemImage: "metronome"
        text: tools.model.heading["bpm"] ?? ""
    }

    TopBarMenu {
        id: transposeMenu
        objectName: "transposeMenu"
        anchors.verticalCenter: parent.verticalCenter
        systemImage: "tuningfork"
        text: tools.keyText
        highlighted: tools.model.transpose !== 0

        HelpTip {
            text: "Transpose the chart and the song up or down"
            visible: transposeMenu.hovered && !transposeMenu.menu.visible
        }

        Instantiator {
            id: transposeItems
            model: ChartEditorRules.transposeSteps
            delegate: BrandMenuItem {
                required property int modelData
                objectName: "transpose_" + modelData
                text: ChartEditorRules.keyOption(tools.model.writtenKey, modelData)
                systemImage: modelData === tools.model.transpose ? "checkmark.circle.fill" : "circle"
                onTriggered: tools.model.transposeTo(modelData)
            }
            onObjectAdded: (index, object) => transposeMenu.menu.insertMade(transposeItems, index, object)
            onObjectRemoved: (index, object) => transposeMenu.menu.removeItem(object)
        }
    }

    TopBarMenu {
        id: exportMenu
        objectName: "exportMenu"
        anchors.verticalCenter: parent.verticalCenter
        visible: !tools.compact
        systemImage: "arrow.down.doc"
        text: "Export"

        BrandMenuItem {
            text: "Save PDF…"
            systemImage: "arrow.down.doc"
            onTriggered: tools.model.savePDF()
        }
        BrandMenuItem {
            text: "Update the chart PDF"
            systemImage: "doc.badge.arrow.up"
            onTriggered: tools.model.updateProjectPDF()
        }
    }

    TopBarMenu {
        id: moreMenu
        objectName: "moreMenu"
        anchors.verticalCenter: parent.verticalCenter
        visible: tools.compact
        systemImage: "ellipsis"
        text: "More"

        // Its symbol says what it is; a text would take the room it makes.
        contentItem: Chip {
            id: moreChip
            sidePadding: 8

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: moreMenu.systemImage
                size: 13
                weight: Font.Bold
                color: moreChip.foreground
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 10
                weight: Font.Bold
                color: moreChip.foreground
            }
        }

        HelpTip {
            text: "Separate tracks and export"
            visible: moreMenu.hovered && !moreMenu.menu.visible
        }

        Binding {
            target: moreMenu.menu
            property: "width"
            value: 230
        }

        BrandMenuItem {
            objectName: "moreSeparateTracks"
            text: "Separate tracks"
            systemImage: "waveform"
            visible: ChartEditorRules.showsSeparateTracks(tools.project.hasAudio === true)
            height: visible ? implicitHeight : 0
            onTriggered: if (typeof tools.separateTracks === "function")
                tools.separateTracks()
        }
        BrandMenuItem {
            text: "Save PDF…"
            systemImage: "arrow.down.doc"
            onTriggered: tools.model.savePDF()
        }
        BrandMenuItem {
            text: "Update the chart PDF"
            systemImage: "doc.badge.arrow.up"
            onTriggered: tools.model.updateProjectPDF()
        }
    }

    // A note-value entry: its symbol, then the glyph in the face that has it and the name.
    component NoteValueItem: BrandMenuItem {
        id: entry

        property var figure

        text: figure ? figure.label : ""

        contentItem: Row {
            spacing: 8

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: entry.systemImage
                visible: entry.systemImage !== ""
                size: 14
                weight: Font.Normal
                color: Brand.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                // One column for the glyphs, so the names line up.
                width: 38
                text: entry.figure ? entry.figure.glyph : ""
                textFormat: Text.PlainText
                font.family: ChartEditorRules.glyphFamily
                font.pixelSize: 14
                color: Brand.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.figure ? entry.figure.name : ""
                textFormat: Text.PlainText
                font: SystemStyle.body
                color: Brand.ink
            }
        }
    }
}
