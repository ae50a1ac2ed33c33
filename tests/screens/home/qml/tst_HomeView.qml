import QtQuick
import QtTest
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Screens
import Brisola.ScreensTestSupport

Item {
    id: root
    width: 1440
    height: 900

    Component {
        id: libraryComponent
        ScreensTestStore {
        }
    }
    Component {
        id: homeComponent
        HomeView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "HomeView"
        when: windowShown

        property var library
        property var home

        function init() {
            AppMotion.enabled = false;
            library = createTemporaryObject(libraryComponent, root);
        }

        // A test that hid the window and failed leaves it shown for the next one.
        function cleanup() {
            if (!root.Window.window.visible)
                root.Window.window.show();
        }

        function make(width, height) {
            root.width = width;
            root.height = height;
            home = createTemporaryObject(homeComponent, root, {
                    "store": library.store
                });
            return home;
        }

        function headline() {
            return findChild(findChild(home, "layout" + home.layout), "headline");
        }

        function test_layoutFollowsTheSizeAndTheFeaturedProject() {
            make(1440, 900);
            compare(home.layout, "C");
            compare(findChild(home, "layoutC") !== null, true);
            compare(headline().parent.headlineSize, 62);
            library.addTranscription("Blue in Green");
            library.store.reload();
            compare(home.carousel.featuredID !== "", true);
            compare(home.layout, "A");
            verify(findChild(home, "layoutA").visible);
            verify(!findChild(home, "layoutC").visible);
            root.width = 979;
            compare(home.layout, "B");
            root.width = 700;
            root.height = 540;
            compare(home.layout, "B");
        }

        // The stacked layout runs below a small window: its scroll bar shows that it scrolls.
        function test_theStackedLayoutShowsThatItScrolls() {
            library.addTranscription("Blue in Green");
            library.store.reload();
            make(700, 540);
            compare(home.layout, "B");
            const flick = findChild(home, "layoutB");
            tryVerify(() => flick.contentHeight > flick.height);
            const bar = flick.ScrollBar.vertical;
            verify(bar);
            tryVerify(() => bar.visible && bar.contentItem.opacity > 0, 3000, "the scroll bar shows at rest");
        }

        function test_narrowCopyAloneIsCompact() {
            make(899, 700);
            compare(home.layout, "C");
            tryVerify(() => headline() !== null);
            compare(headline().parent.headlineSize, 43);
            compare(headline().parent.centered, true);
        }

        function test_aClickOnTheZoneAsksForTheImport() {
            make(1000, 700);
            let asked = 0;
            home.importAudio.connect(() => asked++);
            const zone = findChild(findChild(home, "layout" + home.layout), "heroDropZone");
            verify(zone);
            mouseClick(zone, zone.width - 80, zone.height / 2);
            compare(asked, 1);
        }

        function test_theCarouselTurnsOnlyWhileThePageCanBeSeen() {
            make(1440, 900);
            const timer = findChild(home, "carouselTimer");
            verify(timer.running);
            home.visible = false;
            verify(!timer.running);
            home.visible = true;
            verify(timer.running);
            const window = home.Window.window;
            window.hide();
            tryVerify(() => !timer.running);
            window.show();
            tryVerify(() => timer.running);
        }
    }
}
