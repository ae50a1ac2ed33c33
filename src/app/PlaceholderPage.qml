import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Library

// A stand-in for a page that is not built yet: it names the page and shows what the shell hands it.
Rectangle {
    id: page

    property string pageName
    property string detail
    // When given, the detail line is the library's live count.
    property ProjectStore store: null
    readonly property string shownDetail: store ? (store.projects.count === 1 ? "1 transcription" : store.projects.count + " transcriptions") : detail

    color: Brand.appBackground

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 36
        spacing: 14

        PageHeader {
            objectName: "placeholderTitle"
            Layout.fillWidth: true
            title: page.pageName
            subtitle: "This page is a stand-in; the full page comes later."
        }
        Text {
            objectName: "placeholderDetail"
            Layout.fillWidth: true
            visible: text !== ""
            text: page.shownDetail
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: SystemStyle.body
            color: Brand.ink
        }
    }
}
