import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Screens

// The home page's drop zone: a wide light card with a dashed accent border that is a button and a
// drop target at once. A click asks for the file picker; a dropped file's location is handed on
// after the drop has been answered.
PlainButton {
    id: zone

    // Run on a click.
    signal openPicker
    // Run with the dropped file's location, on a later turn of the event loop.
    signal dropURL(url location)

    readonly property bool isTargeted: dropArea.containsDrag
    property real emphasis: isTargeted ? 1 : 0

    padding: 14
    implicitHeight: Math.max(72, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.Button
    Accessible.name: "Drop a song or choose one"
    onClicked: zone.openPicker()

    Behavior on emphasis  {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.quick
        }
    }
    onEmphasisChanged: dashes.requestPaint()

    background: Rectangle {
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.94)
    }

    contentItem: RowLayout {
        spacing: 16

        Rectangle {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            radius: 14
            color: Brand.signal
            SymbolIcon {
                anchors.centerIn: parent
                name: "waveform.badge.plus"
                size: 22
                weight: Font.Light
                color: Brand.ink
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: "Drop a song or choose one"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: SystemStyle.title3
                color: Brand.ink
            }
            Text {
                objectName: "formats"
                Layout.fillWidth: true
                text: "MP3, WAV, M4A, AIF"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: SystemStyle.caption
                color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.5)
            }
        }
        Rectangle {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            radius: 19
            color: Brand.accent
            SymbolIcon {
                anchors.centerIn: parent
                name: "arrow.right"
                size: 15
                weight: Font.Light
                color: Brand.ink
            }
        }
    }

    // The dashed border, drawn over the card.
    Canvas {
        id: dashes
        objectName: "dashedBorder"
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const line = 1.25 + 0.75 * zone.emphasis;
            const inset = line / 2;
            ctx.globalAlpha = 0.72 + 0.28 * zone.emphasis;
            ctx.strokeStyle = Brand.accent;
            ctx.lineWidth = line;
            ctx.lineCap = "butt";
            ctx.lineJoin = "miter";
            ctx.setLineDash([7 / line, 6 / line]);
            ctx.beginPath();
            ctx.roundedRect(inset, inset, width - line, height - line, 8, 8);
            ctx.stroke();
        }
    }

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        // Only a drag carrying a local file lights the zone up.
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
