import QtQuick
import QtCore
import QtQuick.Controls.Basic
import QtTest
import Brisola.Ui

// Covers as the window draws them with the hardware scene graph, where a picture is masked to its
// rounded corners (this folder runs without the software renderer the other QML tests use).
Item {
    id: root
    width: 700
    height: 400

    // The picture the covers are given: a red field, written out as a PNG by the test.
    Rectangle {
        id: art
        width: 120
        height: 80
        color: "#e01030"
    }

    Component {
        id: card
        ProjectCard {
            x: 130
        }
    }
    Component {
        id: uploader
        ProjectCoverUploader {
            x: 380
        }
    }
    Component {
        id: artwork
        ArtworkView {
            x: 560
            width: 60
            height: 60
        }
    }

    // A modal question over everything, dimming what lies below by half.
    Popup {
        id: question
        modal: true
        anchors.centerIn: parent
        width: 80
        height: 40
        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.5)
        }
    }

    TestCase {
        name: "DrawnCovers"
        when: windowShown

        property string pngPath: ""

        function initTestCase() {
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "these tests need the hardware scene graph");
            const folder = String(StandardPaths.writableLocation(StandardPaths.TempLocation)).replace(/^file:\/\//, "");
            const path = folder + "/cover-" + Date.now() + ".png";
            let saved = false;
            waitForRendering(art);
            verify(art.grabToImage(result => saved = result.saveToFile(path)));
            tryVerify(() => saved, 5000, "the test picture could not be written");
            pngPath = path;
        }

        function reddish(colour) {
            return colour.r > 0.75 && colour.g < 0.2 && colour.b < 0.3;
        }

        // The cover's own picture is drawn at once, not the white of the tile nor the placeholder,
        // in the folder card, the inspector's cover tile and a transcription's artwork.
        function test_aChosenPNGIsDrawn_data() {
            return [{
                    "tag": "card",
                    "component": card,
                    "properties": pathURL => ({
                            "project": {
                                "name": "Gig",
                                "transcriptionCount": 2,
                                "coverURL": pathURL
                            }
                        })
                }, {
                    "tag": "inspector tile",
                    "component": uploader,
                    "properties": pathURL => ({
                            "url": pathURL
                        })
                }, {
                    "tag": "artwork",
                    "component": artwork,
                    "properties": pathURL => ({
                            "source": pathURL
                        })
                },];
        }
        function test_aChosenPNGIsDrawn(data) {
            // Shown without a cover first, then given one, as when the user chooses it.
            const view = createTemporaryObject(data.component, root, data.properties(undefined));
            verify(view);
            const cover = findCover(view);
            verify(cover, "no cover view");
            tryCompare(cover, "loading", false);
            verify(!cover.showsPicture);
            const chosen = data.properties("file://" + pngPath);
            for (const key in chosen)
                view[key] = chosen[key];
            tryVerify(() => cover.showsPicture, 5000);
            // The mask is made once the picture is read; the drawn pixels are what counts.
            tryVerify(() => reddish(centrePixel(cover)), 5000, "the cover's picture is not drawn");
        }

        function centrePixel(cover) {
            const centre = cover.mapToItem(root, cover.width / 2, cover.height / 2);
            return grabImage(root).pixel(Math.round(centre.x), Math.round(centre.y));
        }

        // Under a modal question the cover is dimmed with everything else; none of it stays above.
        function test_aCoverUnderAModalIsDimmed() {
            const view = createTemporaryObject(card, root, test_aChosenPNGIsDrawn_data()[0].properties("file://" + pngPath));
            const cover = findCover(view);
            tryVerify(() => reddish(centrePixel(cover)), 5000);
            const bright = centrePixel(cover);
            question.open();
            tryVerify(() => question.opened);
            waitForRendering(root);
            const dimmed = centrePixel(cover);
            question.close();
            tryVerify(() => !question.visible);
            verify(Math.abs(dimmed.r - bright.r / 2) < 0.06, "red " + dimmed.r + " under the dimming, " + bright.r + " without");
        }

        // The rounded picture sits inside a card or a tile; it is the item that reads the file.
        function findCover(item) {
            if (item.showsPicture !== undefined)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findCover(item.children[i]);
                if (found)
                    return found;
            }
            if (item.contentItem && item.contentItem !== item)
                return findCover(item.contentItem);
            return null;
        }
    }
}
