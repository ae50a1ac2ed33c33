import QtQuick
import Brisola.Ui
import Brisola.Library
import Brisola.Screens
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

    function componentFor(page: string): Component {
        switch (page) {
        case "comingSoon":
            return comingSoon;
        case "projects":
            return projects;
        case "library":
            return library;
        case "tips":
            return tips;
        case "settings":
            return settings;
        default:
            return home;
        }
    }

    function rebuild() {
        loader.sourceComponent = null;
        loader.sourceComponent = componentFor(model.page);
        slideIn.restart();
    }

    Loader {
        id: loader
        objectName: "pageLoader"
        width: area.width
        height: area.height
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

    Component {
        id: comingSoon
        ComingSoonKindView {
            objectName: "comingSoonPage"
            kind: area.model.selectedKind
            title: area.model.comingSoonTitle
            detail: area.model.comingSoonDetail
            onBackToChart: area.model.backToChart()
        }
    }

    Component {
        id: home
        HomeView {
            objectName: "homePage"
            store: area.store
            planLabel: area.model.planLabel
            onImportAudio: area.model.importAudio()
            onImportDroppedAudio: location => area.model.importDroppedAudio(location)
        }
    }

    Component {
        id: projects
        PlaceholderPage {
            objectName: "projectsPage"
            pageName: "Projects"
            detail: "Your project folders."
        }
    }

    Component {
        id: library
        PlaceholderPage {
            objectName: "libraryPage"
            pageName: "Library"
            detail: !area.store ? "" : (area.store.projects.count === 1 ? "1 transcription" : area.store.projects.count + " transcriptions")
        }
    }

    Component {
        id: tips
        PlaceholderPage {
            objectName: "tipsPage"
            pageName: "Brisola Free"
            // The count when the page is built, as the account page is given it.
            Component.onCompleted: {
                const count = area.store.projects.count;
                detail = "Account and plan. " + (count === 1 ? "1 transcription" : count + " transcriptions") + " in the library.";
            }
        }
    }

    Component {
        id: settings
        PlaceholderPage {
            objectName: "settingsPage"
            pageName: "Settings"
            detail: "Instruments: " + area.model.instruments.join(", ")
        }
    }
}
