import QtQuick
import QtTest
import Brisola.Stems

Item {
    id: root

    width: 400
    height: 200

    TimelineRuler {
        id: ruler

        width: 200
        height: 26
        duration: 10
    }
    StemTrackLane {
        id: lane

        y: 40
        width: 200
        height: 76
        duration: 10
        track: ({
                "id": "click",
                "label": "Metronome",
                "kind": 2,
                "volume": 1,
                "pan": 0,
                "isMuted": true,
                "isSolo": false
            })
        beats: [0, 1, 2, 3]
        downbeatIndexes: [0]
    }
    SignalSpy {
        id: rulerSpy
        target: ruler
        signalName: "seek"
    }
    SignalSpy {
        id: laneSpy
        target: lane
        signalName: "seek"
    }

    TestCase {
        name: "TimelineViews"
        when: windowShown

        function init() {
            rulerSpy.clear();
            laneSpy.clear();
            ruler.duration = 10;
        }

        function test_clicksSeekClamped() {
            mouseClick(ruler, 50, 10);
            compare(rulerSpy.count, 1);
            compare(rulerSpy.signalArguments[0][0], 2.5);
            mouseClick(lane, 199, 30);
            compare(laneSpy.count, 1);
            fuzzyCompare(laneSpy.signalArguments[0][0], 9.95, 0.001);
        }

        function test_emptyRecordingDoesNothing() {
            ruler.duration = 0;
            mouseClick(ruler, 50, 10);
            compare(rulerSpy.count, 0);
        }

        function test_mutedMetronomeDrawsDimmedTicks() {
            verify(lane.dimmed);
            const clicks = findChild(lane, "clicks");
            verify(clicks.visible);
            compare(clicks.opacity, 0.25);
            compare(clicks.drawnCount, 4);
            verify(!findChild(lane, "waveform").visible);
        }
    }
}
