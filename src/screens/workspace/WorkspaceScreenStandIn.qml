import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Library
import Brisola.Screens.Workspace

// What a working area shows until it is built: its name, the transcription and its routes, which
// it also publishes into the top bar's tool slot with the title view, as the real areas do.
Rectangle {
    id: standIn

    required property string projectID
    required property ProjectStore store
    required property WorkspaceTools tools
    required property var audioOutputFactory
    // Back to the list: a function the workspace sets, or null.
    property var close: null

    property string owner
    property string screenName
    property string detail
    // The routes: objects with objectName, title, systemImage, visible and run (a function).
    property var routes: []
    // Back to the list; null hides the back arrow.
    property var leave: null

    color: Brand.appBackground

    TranscriptionWorkspaceModel {
        id: record
        store: standIn.store
        projectID: standIn.projectID
    }

    // The top bar makes these two views; they read this stand-in by id, which the linter cannot
    // follow into a component made elsewhere.
    // qmllint disable unqualified
    Component {
        id: titleView
        TranscriptionTitleBar {
            project: record
            close: standIn.leave
        }
    }

    Component {
        id: toolsView
        Row {
            spacing: 8
            Repeater {
                model: standIn.routes
                delegate: StandInToolButton {}
            }
        }
    }
    // qmllint enable unqualified

    Component.onCompleted: standIn.tools.publish(standIn.owner, titleView, toolsView)
    Component.onDestruction: standIn.tools.clear(standIn.owner)

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 10

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "music.note.list"
            size: 36
            color: Brand.accent
        }
        Text {
            objectName: "standInName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: standIn.screenName
            textFormat: Text.PlainText
            font: SystemStyle.system(22, Font.Bold)
            color: Brand.ink
        }
        Text {
            objectName: "standInProject"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: record.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: SystemStyle.headline
            color: Brand.ink
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: standIn.detail
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: SystemStyle.body
            color: SystemStyle.secondaryLabel
        }
    }
}
