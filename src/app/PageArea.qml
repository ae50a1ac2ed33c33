import QtQuick
import Brisola.Ui
import Brisola.Library
import Brisola.App
import Brisola.Screens

// The page switch: one page at a time, rebuilt whenever the page id changes (so a page's own
// state starts afresh), sliding in from the trailing edge.
Rectangle {
    id: area

    required property RootViewModel model
    required property ProjectStore store
    property var auth: null
    property WorkspaceTools tools: null
    property var desktop: null
    property var audioOutputFactory: null
    property url settingsScreen
    property url accountScreen

    // A change of either rebuilds the page: the id even when two ids show the same page.
    readonly property string pageKey: model.page === "comingSoon" ? "comingSoon" : "id:" + model.pageID
    readonly property alias page: loader.item

    color: Brand.appBackground
    clip: true

    onPageKeyChanged: rebuild()
    // The real screens of the transcription workspace, for the library page and for folders.
    readonly property var workspaceScreens: ({
            "chartEditorScreen": "qrc:/qt-project.org/imports/Brisola/Editor/ChartEditorView.qml",
            "scoreReaderScreen": "qrc:/qt-project.org/imports/Brisola/Reader/ScoreReaderView.qml"
        })

    Component.onCompleted: rebuild()

    // A transcription opened inside a folder shows in the same workspace as from the library.
    // This Qt's linter cannot follow the page's id into an inline component.
    // qmllint disable unqualified
    Component {
        id: folderWorkspace

        Item {
            id: host

            property string projectID: ""
            property var close: null

            Loader {
                id: hostLoader
                anchors.fill: parent
            }
            onProjectIDChanged: {
                if (host.projectID === "")
                    hostLoader.setSource("");
                else
                    hostLoader.setSource("qrc:/qt-project.org/imports/Brisola/Screens/TranscriptionWorkspaceView.qml", Object.assign({
                                "objectName": "transcriptionWorkspace",
                                "projectID": host.projectID,
                                "store": area.store,
                                "tools": area.tools,
                                "desktop": area.desktop,
                                "audioOutputFactory": area.audioOutputFactory
                            }, area.workspaceScreens));
            }
            Connections {
                target: hostLoader.item
                ignoreUnknownSignals: true

                function onClose() {
                    const done = host.close;
                    if (typeof done === "function")
                        done();
                }
            }
        }
    }
    // qmllint enable unqualified

    // The library page closes its open transcription; other pages stay as they are.
    function reselect() {
        const library = loader.item as LibraryView;
        if (library)
            library.readerProjectID = "";
    }

    function rebuild() {
        const page = area.model.page;
        if (page === "comingSoon")
            loader.setSource("ComingSoonKindView.qml", {
                    "objectName": "comingSoonPage",
                    "kind": area.model.selectedKind,
                    "title": area.model.comingSoonTitle,
                    "detail": area.model.comingSoonDetail
                });
        else if (page === "projects")
            loader.setSource("qrc:/qt-project.org/imports/Brisola/Screens/ProjectsView.qml", {
                    "objectName": "projectsPage",
                    "store": area.store,
                    "workspace": folderWorkspace
                });
        else if (page === "library")
            loader.setSource("qrc:/qt-project.org/imports/Brisola/Screens/LibraryView.qml", {
                    "objectName": "libraryPage",
                    "store": area.store,
                    "tools": area.tools,
                    "desktop": area.desktop,
                    "audioOutputFactory": area.audioOutputFactory,
                    "workspaceScreens": area.workspaceScreens
                });
        else if (page === "tips")
            // The count when the page is built.
            loader.setSource(area.accountScreen, {
                    "objectName": "tipsPage",
                    "auth": area.auth,
                    "projectCount": area.store.projects.count,
                    "desktop": area.desktop
                });
        else if (page === "settings")
            loader.setSource(area.settingsScreen, {
                    "objectName": "settingsPage",
                    "auth": area.auth,
                    "instruments": area.model.instruments
                });
        else
            loader.setSource("qrc:/qt-project.org/imports/Brisola/Screens/HomeView.qml", {
                    "objectName": "homePage",
                    "store": area.store,
                    "planLabel": area.model.planLabel,
                    "reduceMotion": area.model.preferences.reduceMotion
                });
        slideIn.restart();
    }

    Loader {
        id: loader
        objectName: "pageLoader"
        width: area.width
        height: area.height
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true

        function onBackToChart() {
            area.model.backToChart();
        }
        function onImportAudio() {
            area.model.importAudio();
        }
        function onImportDroppedAudio(location: url) {
            area.model.importDroppedAudio(location);
        }
        function onCreateProject() {
            area.model.showCreateProject = true;
        }
    }

    ParallelAnimation {
        id: slideIn
        MotionAnimation {
            target: loader
            property: "x"
            from: AppMotion.enabled ? 48 : 0
            to: 0
            duration: AppMotion.page
        }
        MotionAnimation {
            target: loader
            property: "opacity"
            from: AppMotion.enabled ? 0 : 1
            to: 1
            duration: AppMotion.page
        }
    }
}
