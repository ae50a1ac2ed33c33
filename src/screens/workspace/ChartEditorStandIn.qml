import QtQuick

// The chart editor's place in the workspace until it lands.
WorkspaceScreenStandIn {
    id: screen

    signal showStems

    objectName: "chartEditor"
    owner: "chartEditor"
    screenName: "Chart editor"
    detail: "The chart of this transcription, to edit and to play along with."
    leave: screen.close
    routes: [
        {
            "objectName": "stemsTool",
            "title": "Stems",
            "systemImage": "waveform",
            "run": () => screen.showStems()
        }
    ]
}
