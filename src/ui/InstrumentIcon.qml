import QtQuick
import Brisola.Ui

// An instrument's art ("Bass", "Guitar", "Piano", "Drums", "Voice"; anything else "music"),
// labelled with the name, with a note when the art is missing.
SVGIcon {
    property string name

    resource: InstrumentArt.resource(name)
    label: name
    fallbackSystemImage: "music.note"
}
