import QtQuick

// One entry of the list in the form the list's width asks for; only that form is built.
Item {
    id: row

    property var project
    property bool isSelected
    property bool compact

    implicitHeight: form.implicitHeight

    Loader {
        id: form
        width: row.width
        sourceComponent: row.compact ? compactForm : wideForm
    }

    // The loader builds these two in this row's context; the linter cannot follow the ids there.
    // qmllint disable unqualified
    Component {
        id: wideForm
        TranscriptionTableRow {
            project: row.project
            isSelected: row.isSelected
        }
    }

    Component {
        id: compactForm
        CompactTranscriptionRow {
            project: row.project
            isSelected: row.isSelected
        }
    }
    // qmllint enable unqualified
}
