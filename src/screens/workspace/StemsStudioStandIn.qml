import QtQuick

// The stems studio's place in the workspace until it lands.
WorkspaceScreenStandIn {
    id: screen

    signal showChart

    objectName: "stemsStudio"
    owner: "stems"
    screenName: "Stems studio"
    detail: "The separated tracks of this transcription: vocals, drums, bass and the rest."
    leave: screen.close
    routes: [
        {
            "objectName": "chartTool",
            "title": "Chart",
            "systemImage": "music.note.list",
            "run": () => screen.showChart()
        }
    ]
}
