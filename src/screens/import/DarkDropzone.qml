import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Screens

// The import wizard's tall drop panel: a button and a drop target at once. With audio held it
// turns green and says so; a drag over it without audio tints it and sharpens its border at once.
PlainButton {
    id: zone

    property bool hasAudio: false
    // The held file's name, shown while it is held.
    property string fileName
    // Run with the dropped file's location, on a later turn of the event loop.
    signal dropURL(url location)

    readonly property bool isTargeted: dropArea.containsDrag
    // Only a change of hasAudio animates.
    property real audioLook: hasAudio ? 1 : 0

    implicitHeight: Math.max(260, implicitContentHeight + 48)
    padding: 24
    Accessible.role: Accessible.Button
    Accessible.name: hasAudio ? "Audio selected" : "Drag or click to select"

    Behavior on audioLook  {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.standard
        }
    }

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
    }
    function tint(c, alpha) {
        return Qt.rgba(c.r, c.g, c.b, alpha);
    }

    background: Rectangle {
        objectName: "fill"
        radius: 12
        color: zone.mix(zone.isTargeted ? zone.tint(Brand.accent, 0.12) : Brand.soft, zone.tint(SystemStyle.green, 0.10), zone.audioLook)
        border.width: 1 + zone.audioLook
        border.color: zone.mix(zone.tint(Brand.accent, zone.isTargeted ? 1 : 0.24), SystemStyle.green, zone.audioLook)
    }

    contentItem: ColumnLayout {
        spacing: 0

        Item {
            Layout.fillHeight: true
        }
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: zone.hasAudio ? "checkmark.circle.fill" : "plus"
            size: 34
            weight: Font.Light
            color: zone.hasAudio ? SystemStyle.green : Brand.accent
        }
        Item {
            Layout.preferredHeight: 14
        }
        Text {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            text: zone.hasAudio ? "Audio selected" : "Drag or click to select"
            textFormat: Text.PlainText
            font: SystemStyle.callout
            color: Brand.ink
        }
        Item {
            Layout.preferredHeight: 5
        }
        Text {
            objectName: "formats"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: zone.availableWidth
            text: zone.hasAudio ? zone.fileName : "MP3, WAV, M4A or AIF"
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font: SystemStyle.callout
            color: zone.hasAudio ? Brand.ink : SystemStyle.secondaryLabel
        }
        Item {
            Layout.fillHeight: true
        }
    }

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: drag => {
            drag.accepted = FileURLDropRule.accepts(drag.urls);
        }
        onDropped: drop => {
            const location = FileURLDropRule.location(drop.urls);
            if (location.toString() === "") {
                drop.accepted = false;
                return;
            }
            drop.accept(Qt.CopyAction);
            Qt.callLater(zone.dropURL, location);
        }
    }
}
