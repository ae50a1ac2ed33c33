import QtQuick
import QtTest
import Brisola.Ui

Item {
    id: root
    width: 900
    height: 200

    // Made only in this file, so it may use the ids around it.
    // qmllint disable unqualified
    Component {
        id: barComponent
        PlayerBar {
            width: root.width
            currentTime: 30
            duration: 100
        }
    }
    // qmllint enable unqualified

    SignalSpy {
        id: seekSpy
        signalName: "seek"
    }
    SignalSpy {
        id: toggleSpy
        signalName: "toggle"
    }
    SignalSpy {
        id: clickSpy
        signalName: "clickToggled"
    }

    TestCase {
        name: "PlayerBar"
        when: windowShown

        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01;
        }

        property var bar

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function init() {
            bar = createTemporaryObject(barComponent, root);
            for (const spy of [seekSpy, toggleSpy, clickSpy]) {
                spy.target = bar;
                spy.clear();
            }
        }

        function child(name) {
            return findChild(bar, name);
        }

        function test_theMetronomeSwitchAppearsOnlyWithItsBinding() {
            compare(child("metronomeButton").visible, false);
            bar.clickEnabled = false;
            verify(child("metronomeButton").visible);
            waitForRendering(bar);
            mouseClick(child("metronomeButton"));
            compare(clickSpy.count, 1);
            compare(clickSpy.signalArguments[0][0], true);
            bar.clickEnabled = true;
            compare(child("metronomeButton").symbol, "metronome.fill");
            mouseClick(child("metronomeButton"));
            compare(clickSpy.signalArguments[1][0], false);
        }

        function test_theTransportButtonsShareOneCentreLine() {
            bar.clickEnabled = false;
            waitForRendering(bar);
            const centre = name => {
                const button = child(name);
                return button.mapToItem(bar, 0, button.height / 2).y;
            };
            const play = centre("playButton");
            for (const name of ["metronomeButton", "backButton", "forwardButton"])
                fuzzyCompare(centre(name), play, 0.5, name); // anchors keep whole pixels
        }

        function test_skipsAreClampedToTheAudio_data() {
            return [{
                    "tag": "back near the start",
                    "button": "backButton",
                    "at": 3.2,
                    "target": 0
                }, {
                    "tag": "back",
                    "button": "backButton",
                    "at": 30,
                    "target": 20
                }, {
                    "tag": "forward near the end",
                    "button": "forwardButton",
                    "at": 96,
                    "target": 100
                }, {
                    "tag": "forward",
                    "button": "forwardButton",
                    "at": 30,
                    "target": 40
                },];
        }
        function test_skipsAreClampedToTheAudio(data) {
            bar.currentTime = data.at;
            mouseClick(child(data.button));
            compare(seekSpy.count, 1);
            fuzzyCompare(seekSpy.signalArguments[0][0], data.target, 1e-9);
        }

        function test_playPauseAsksToToggleAndFollowsThePlayingState() {
            const play = child("playButton");
            compare(play.Accessible.name, "Play");
            compare(play.symbol, "play.fill");
            mouseClick(play);
            compare(toggleSpy.count, 1);
            bar.isPlaying = true;
            compare(play.Accessible.name, "Pause");
            compare(play.symbol, "pause.fill");
        }

        function test_aDragStaysLocalAndSeeksOnceOnRelease() {
            const slider = child("timelineSlider");
            const y = slider.height / 2;
            const xAt = fraction => slider.leftPadding + fraction * slider.availableWidth;
            mousePress(slider, xAt(0.3), y);
            verify(bar.isScrubbing);
            mouseMove(slider, xAt(0.5), y);
            mouseMove(slider, xAt(0.7), y);
            bar.currentTime = 10; // playback goes on meanwhile
            fuzzyCompare(slider.value, 70, 2);
            compare(child("elapsedLabel").text, PlayerBarRules.timeText(slider.value));
            compare(seekSpy.count, 0);
            mouseRelease(slider, xAt(0.7), y);
            compare(seekSpy.count, 1);
            fuzzyCompare(seekSpy.signalArguments[0][0], 70, 2);
            verify(!bar.isScrubbing);
            compare(slider.value, 10);
        }

        function test_anEmptyAudioStillGivesTheSliderARange() {
            bar.duration = 0;
            bar.currentTime = 0;
            compare(child("timelineSlider").to, 1);
            compare(child("totalLabel").text, "0:00");
        }

        function test_anEmptyErrorStillShowsTheLine() {
            compare(child("errorLine").visible, false);
            bar.errorMessage = "";
            compare(child("errorLine").visible, true);
            bar.errorMessage = "Playback failed";
            compare(child("errorLine").text, "Playback failed");
            verify(sameColour(child("errorLine").color, Brand.coral));
            bar.errorMessage = undefined;
            compare(child("errorLine").visible, false);
        }

        // The bar stands on the window's bottom edge: Play stays as far from it with the error line
        // as without, so a second click on the same spot still reaches it.
        function test_theErrorLineMovesNoButton() {
            const fromBottom = shown => {
                const play = findChild(shown, "playButton");
                return shown.height - play.mapToItem(shown, 0, 0).y;
            };
            const failed = createTemporaryObject(barComponent, root, {
                    "errorMessage": "No audio output device is available."
                });
            waitForRendering(failed);
            waitForRendering(bar);
            verify(findChild(failed, "errorLine").visible);
            verify(!child("errorLine").visible);
            verify(fromBottom(bar) > child("playButton").height);
            compare(fromBottom(failed), fromBottom(bar));
        }

        function test_compactOnlyNarrowsTheDock() {
            const play = child("playButton");
            const wide = {
                "padding": bar.sidePadding,
                "size": play.width
            };
            bar.compact = true;
            compare(wide.padding, 20);
            compare(bar.sidePadding, 14);
            compare(play.width, wide.size);
            compare(play.width, 38);
        }
    }

    Component {
        id: pillComponent
        PlayerBarPill {
            title: "Sections"
            systemImage: "square.stack.3d.up.fill"
        }
    }

    TestCase {
        name: "PlayerBarPill"
        when: windowShown

        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01;
        }

        function test_theCountShowsFromOneAndTakesTheStatesColour_data() {
            return [{
                    "tag": "none",
                    "count": undefined,
                    "isOn": false,
                    "shown": false
                }, {
                    "tag": "zero",
                    "count": 0,
                    "isOn": false,
                    "shown": false
                }, {
                    "tag": "twelve off",
                    "count": 12,
                    "isOn": false,
                    "shown": true,
                    "color": Brand.electricBlue
                }, {
                    "tag": "twelve on",
                    "count": 12,
                    "isOn": true,
                    "shown": true,
                    "color": Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.6)
                },];
        }
        function test_theCountShowsFromOneAndTakesTheStatesColour(data) {
            const pill = createTemporaryObject(pillComponent, root, {
                    "count": data.count,
                    "isOn": data.isOn
                });
            const count = findChild(pill, "countText");
            compare(count.visible, data.shown);
            if (data.shown) {
                compare(count.text, "12");
                verify(sameColour(count.color, data.color));
            }
            verify(sameColour(pill.contentItem.color, data.isOn ? Brand.accent : Brand.soft));
        }

        function test_aClickRunsTheAction() {
            const pill = createTemporaryObject(pillComponent, root);
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'clicked' }", root);
            spy.target = pill;
            mouseClick(pill);
            compare(spy.count, 1);
        }
    }
}
