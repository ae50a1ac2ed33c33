import QtQuick
import QtTest
import Brisola.Stems

Item {
    id: root

    width: 400
    height: 200

    StemTrackControls {
        id: header

        track: ({
                "id": "vocals",
                "label": "Voice",
                "kind": 0,
                "volume": 0.5,
                "pan": 0.5,
                "isMuted": false,
                "isSolo": false
            })
        tint: "teal"
    }
    SignalSpy {
        id: muteSpy
        target: header
        signalName: "toggleMute"
    }
    SignalSpy {
        id: soloSpy
        target: header
        signalName: "toggleSolo"
    }
    SignalSpy {
        id: volumeSpy
        target: header
        signalName: "setVolume"
    }
    SignalSpy {
        id: panSpy
        target: header
        signalName: "setPan"
    }

    TestCase {
        name: "StemTrackControls"
        when: windowShown

        function find(name) {
            const item = findChild(header, name);
            verify(item, name);
            return item;
        }

        function init() {
            muteSpy.clear();
            soloSpy.clear();
            volumeSpy.clear();
            panSpy.clear();
        }

        function test_badgesReachTheirActions() {
            mouseClick(find("muteBadge"));
            compare(muteSpy.count, 1);
            mouseClick(find("soloBadge"));
            compare(soloSpy.count, 1);
        }

        function test_volumeSliderSendsItsValue() {
            const slider = find("volumeSlider");
            mouseClick(slider, slider.width - 2, slider.height / 2);
            verify(volumeSpy.count >= 1);
            verify(volumeSpy.signalArguments[volumeSpy.count - 1][0] > 0.9);
        }

        function test_dragStartsFromTheSetPan() {
            const knob = find("panKnob");
            mousePress(knob, 13, 13);
            for (let x = 11; x >= 13 - 30; x -= 2)
                mouseMove(knob, x, 13, -1, Qt.LeftButton);
            mouseMove(knob, 13 - 30, 13, -1, Qt.LeftButton);
            mouseRelease(knob, 13 - 30, 13);
            verify(panSpy.count >= 1);
            // From 0.5, 30 points to the left: back to the middle.
            fuzzyCompare(panSpy.signalArguments[panSpy.count - 1][0], 0.0, 0.001);
        }

        function test_doubleTapCentres() {
            const knob = find("panKnob");
            mouseDoubleClickSequence(knob, 13, 13);
            verify(panSpy.count >= 1);
            compare(panSpy.signalArguments[panSpy.count - 1][0], 0);
        }

        function test_dimmedWhenAnotherTrackIsSoloed() {
            header.anySolo = true;
            verify(header.dimmed);
            compare(find("trackIcon").opacity, 0.3);
            header.anySolo = false;
            verify(!header.dimmed);
            compare(find("trackIcon").opacity, 0.75);
        }
    }
}
