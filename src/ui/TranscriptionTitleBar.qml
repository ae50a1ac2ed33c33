import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// The working area's title view: a back button (only with `close`), the artwork and the title in
// Sora-Bold 15 on one line, cut short when space runs out. `project` is any object with `title`
// and `coverURL`; `close` is a function or null.
Item {
    id: bar

    property var project
    property var close: null
    readonly property bool hasClose: typeof close === "function"
    // The least width that keeps the buttons and the title's first word (cut short after it).
    readonly property real minimumWidth: Math.min(implicitWidth, implicitWidth - title.implicitWidth + firstWord.advanceWidth + 1)

    implicitWidth: row.implicitWidth
    implicitHeight: 34

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 10

        PlainButton {
            id: back
            objectName: "backButton"
            visible: bar.hasClose
            Layout.preferredWidth: 30
            Layout.preferredHeight: 34
            Accessible.name: "Back to the library"
            onClicked: {
                const close = bar.close;
                if (bar.hasClose)
                    close();
            }

            HelpTip {
                objectName: "backHelp"
                text: "Back to the library"
                visible: back.hovered
            }

            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "arrow.left"
                    size: 15
                    weight: Font.Light
                    color: Brand.ink
                }
            }
        }

        ArtworkView {
            objectName: "artwork"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            source: bar.project ? bar.project.coverURL : undefined
        }

        TextMetrics {
            id: firstWord
            font: title.font
            text: (title.text.trim().split(/\s+/)[0] || "") + (title.text.trim().indexOf(" ") > 0 ? "…" : "")
        }

        Text {
            id: title
            objectName: "title"
            Layout.fillWidth: true
            text: bar.project ? bar.project.title : ""
            textFormat: Text.PlainText
            font: {
                const f = BrandFont.face("Sora-Bold", 15);
                f.letterSpacing = -1.125;
                return f;
            }
            color: Brand.ink
            maximumLineCount: 1
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
        }
    }
}
