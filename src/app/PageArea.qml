import QtQuick
import Brisola.Ui
import Brisola.Library
import Brisola.App

// The page switch: one page at a time, rebuilt whenever the page id changes (so a page's own
// state starts afresh), sliding in from the trailing edge.
Rectangle {
    id: area

    required property RootViewModel model
    required property ProjectStore store
    property var auth: null

    // A change of either rebuilds the page: the id even when two ids show the same page.
    readonly property string pageKey: model.page === "comingSoon" ? "comingSoon" : "id:" + model.pageID
    readonly property alias page: loader.item

    color: Brand.appBackground
    clip: true

    onPageKeyChanged: rebuild()
    Component.onCompleted: rebuild()

    function countText(count: int): string {
        return count === 1 ? "1 transcription" : count + " transcriptions";
    }

    function listText(names: list<string>): string {
        let text = "";
        for (const name of names)
            text += (text === "" ? "" : ", ") + name;
        return text;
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
            loader.setSource("PlaceholderPage.qml", {
                    "objectName": "projectsPage",
                    "pageName": "Projects",
                    "detail": "Your project folders."
                });
        else if (page === "library")
            loader.setSource("PlaceholderPage.qml", {
                    "objectName": "libraryPage",
                    "pageName": "Library",
                    "store": area.store
                });
        else if (page === "tips")
            // The count when the page is built, as the account page is given it.
            loader.setSource("PlaceholderPage.qml", {
                    "objectName": "tipsPage",
                    "pageName": "Brisola Free",
                    "detail": "Account and plan. " + countText(area.store.projects.count) + " in the library."
                });
        else if (page === "settings")
            loader.setSource("PlaceholderPage.qml", {
                    "objectName": "settingsPage",
                    "pageName": "Settings",
                    "detail": "Instruments: " + area.listText(area.model.instruments)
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
