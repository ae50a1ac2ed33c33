import QtQuick
import QtTest
import Brisola.Ui
import Brisola.Screens

Item {
    id: root
    width: 600
    height: 700

    Component {
        id: cardComponent
        HomeIntelligencePreview {
        }
    }
    Component {
        id: chartComponent
        HomeScorePreview {
            width: 300
            height: 400
        }
    }

    TestCase {
        name: "HomePreview"
        when: windowShown

        function make(properties) {
            const card = createTemporaryObject(cardComponent, root, Object.assign({
                        "title": "Blue in Green",
                        "key": "Bb",
                        "bpm": 128
                    }, properties));
            verify(card);
            return card;
        }

        function test_chipsFollowTempoAndKey_data() {
            return [{
                    "tag": "tempo and key",
                    "bpm": 128,
                    "key": "Bb",
                    "tempo": "128",
                    "keyChip": true
                }, {
                    "tag": "tempo 0",
                    "bpm": 0,
                    "key": "F#m",
                    "tempo": "0",
                    "keyChip": true
                }, {
                    "tag": "no tempo, dashes",
                    "bpm": undefined,
                    "key": "--",
                    "tempo": "",
                    "keyChip": false
                }, {
                    "tag": "empty key",
                    "bpm": 90,
                    "key": "",
                    "tempo": "90",
                    "keyChip": false
                }];
        }
        function test_chipsFollowTempoAndKey(data) {
            const card = make({
                    "bpm": data.bpm,
                    "key": data.key,
                    "reduceMotion": true
                });
            const tempo = findChild(card, "tempoChip");
            compare(tempo.visible, data.tempo !== "");
            if (data.tempo !== "")
                compare(tempo.children[0].children[0].value, data.tempo);
            compare(findChild(card, "keyChip").visible, data.keyChip);
            verify(findChild(card, "readyChip").visible);
        }

        function test_reduceMotionRestsAtOnceWithoutPointer() {
            const card = make({
                    "reduceMotion": true,
                    "direction": -1
                });
            compare(card.motion.chartX, 0);
            compare(card.motion.chartOpacity, 1);
            verify(!findChild(card, "entry").running);
            verify(!findChild(card, "pointer").parent.visible);
            compare(findChild(card, "readyChip").progress, 1);
            compare(findChild(card, "tempoChip").progress, 1);
        }

        function test_theFlightStartsOffsideAndEndsAtRest() {
            const card = make({
                    "direction": -1
                });
            verify(findChild(card, "entry").running);
            card.motion.elapsed = 0;
            compare(card.motion.chartX, -354);
            findChild(card, "entry").stop();
            card.motion.elapsed = 0.9;
            verify(findChild(card, "pointer").parent.visible);
            // The chart flies as one drawn picture and rests drawn directly, as sharp as it is.
            verify(findChild(card, "chartFlight").layer.enabled);
            card.motion.elapsed = card.motion.totalSeconds;
            verify(!findChild(card, "chartFlight").layer.enabled);
            compare(card.motion.chartX, 0);
            verify(!findChild(card, "pointer").parent.visible);
            compare(findChild(card, "readyChip").progress, 1);
        }

        // The software renderer can miss changes inside a layer: the spinner and the page's fade
        // are drawn directly, and the chart flies as one picture only once they are over.
        function test_theChartFliesAsOnePictureOnlyWhileItsContentHoldsStill() {
            const card = make({
                    "pdfURL": "file:///nonexistent/brisola/Gone.pdf"
                });
            findChild(card, "entry").stop();
            card.motion.elapsed = 0.9;
            const chart = findChild(card, "chart");
            verify(chart.waiting);
            verify(!findChild(card, "chartFlight").layer.enabled);
            tryCompare(chart, "waiting", false);
            verify(findChild(card, "chartFlight").layer.enabled);
        }

        function test_withoutPDFTheCardIsEmptyFromTheFirstFrame() {
            const chart = createTemporaryObject(chartComponent, root, {
                    "title": "Untitled"
                });
            verify(!chart.waiting);
            verify(!findChild(chart, "waiting").visible);
        }

        function test_aMissingPDFShowsTheSpinnerThenAnEmptyCard() {
            const chart = createTemporaryObject(chartComponent, root, {
                    "title": "Gone",
                    "pdfURL": "file:///nonexistent/brisola/Gone.pdf"
                });
            verify(chart.waiting);
            compare(findChild(chart, "waitingText").text, "Preparing Gone\u2026");
            tryCompare(chart, "waiting", false);
            verify(!chart.hasPicture);
        }
    }
}
