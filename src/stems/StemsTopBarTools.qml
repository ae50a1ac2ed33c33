pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Stems

// The stems studio's top-bar row: back to the chart, the tempo and key menus, and the export.
Row {
    id: stemsTools

    required property StemsStudioModel model
    // The model's StemsPlaybackEngine.
    readonly property var playback: model.playback

    signal showChart

    spacing: 10

    TopBarToolButton {
        objectName: "viewChart"
        anchors.verticalCenter: parent.verticalCenter
        title: "View chart"
        systemImage: "doc.text"
        onClicked: {
            stemsTools.playback.pause();
            stemsTools.showChart();
        }
    }
    TopBarMenu {
        id: tempoMenu
        objectName: "tempoMenu"
        anchors.verticalCenter: parent.verticalCenter
        systemImage: "metronome"
        text: StemsToolTexts.tempoText(stemsTools.playback.tempoRate, stemsTools.model.bpm)
        highlighted: stemsTools.playback.tempoRate !== 1

        Instantiator {
            id: tempoItems
            model: StemsToolTexts.tempoRates
            onObjectAdded: (index, object) => tempoMenu.menu.insertMade(tempoItems, index, object)

            delegate: BrandMenuItem {
                objectName: "rate_" + modelData
                required property real modelData

                text: StemsToolTexts.rateLabel(modelData, stemsTools.model.bpm)
                systemImage: stemsTools.playback.tempoRate === modelData ? "checkmark.circle.fill" : "circle"
                onTriggered: stemsTools.playback.tempoRate = modelData
            }
        }
    }
    TopBarMenu {
        id: keyMenu
        objectName: "keyMenu"
        anchors.verticalCenter: parent.verticalCenter
        systemImage: "tuningfork"
        text: StemsToolTexts.keyText(stemsTools.model.key, stemsTools.playback.pitchSemitones)
        highlighted: stemsTools.playback.pitchSemitones !== 0

        Instantiator {
            id: keyItems
            model: StemsToolTexts.pitchShifts
            onObjectAdded: (index, object) => keyMenu.menu.insertMade(keyItems, index, object)

            delegate: BrandMenuItem {
                objectName: "shift_" + modelData
                required property int modelData

                text: StemsToolTexts.pitchLabel(stemsTools.model.key, modelData)
                systemImage: stemsTools.playback.pitchSemitones === modelData ? "checkmark.circle.fill" : "circle"
                onTriggered: stemsTools.playback.pitchSemitones = modelData
            }
        }
    }
    TopBarToolButton {
        objectName: "export"
        anchors.verticalCenter: parent.verticalCenter
        visible: stemsTools.model.phase === StemsStudioModel.Ready
        title: "Export"
        systemImage: "arrow.down.doc"
        onClicked: stemsTools.model.exportStems()
    }
}
