pragma ComponentBehavior: Bound
import QtQuick
import Brisola.Ui

// The three feature badges: in a row when they fit the width offered, else in a column.
Item {
    id: strip

    property bool centered: false
    readonly property var signalList: [{
            "icon": "music.note.list",
            "text": "Chords, BPM and key"
        }, {
            "icon": "rectangle.split.3x1",
            "text": "Editable sections"
        }, {
            "icon": "doc.richtext",
            "text": "Editable format"
        }]
    readonly property bool fitsRow: width >= rowMeasure.implicitWidth

    implicitWidth: rowMeasure.implicitWidth
    implicitHeight: fitsRow ? rowMeasure.implicitHeight : columnLayout.implicitHeight

    Row {
        id: rowMeasure
        objectName: "signalRow"
        visible: strip.fitsRow
        x: strip.centered ? (strip.width - width) / 2 : 0
        spacing: 18
        Repeater {
            model: strip.signalList
            delegate: HomeSignal {
            }
        }
    }
    Column {
        id: columnLayout
        objectName: "signalColumn"
        visible: !strip.fitsRow
        width: strip.width
        spacing: 10
        Repeater {
            model: strip.signalList
            delegate: HomeSignal {
                centeredIn: strip.centered ? columnLayout.width : -1
            }
        }
    }
}
