import QtQuick
import Brisola.Screens.Workspace

// The score reader's place in the workspace until it lands; it has no way back of its own.
WorkspaceScreenStandIn {
    id: screen

    signal showStems
    signal exportChart

    objectName: "scoreReader"
    owner: "scoreReader"
    screenName: "Score reader"
    detail: "The chart PDF of this transcription, to read and to play along with."
    routes: [
        {
            "objectName": "exportTool",
            "title": "Export",
            "systemImage": "doc.badge.arrow.up",
            "visible": pdf.hasPDF,
            "run": () => screen.exportChart()
        },
        {
            "objectName": "stemsTool",
            "title": "Stems",
            "systemImage": "waveform",
            "run": () => screen.showStems()
        }
    ]

    TranscriptionWorkspaceModel {
        id: pdf
        store: screen.store
        projectID: screen.projectID
    }
}
