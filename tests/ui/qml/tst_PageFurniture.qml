import QtQuick
import QtTest
import Brisola.Ui

Item {
    id: root
    width: 900
    height: 600

    Component {
        id: header
        PageHeader {
            title: "Settings"
        }
    }
    Component {
        id: section
        SectionHeader {
            width: 400
            title: "Account"
        }
    }
    Component {
        id: badge
        StatusBadge {
            title: "State"
        }
    }
    Component {
        id: projectsEmpty
        ProjectEmptyState {
            anchors.fill: parent
        }
    }
    Component {
        id: transcriptionsEmpty
        TranscriptionEmptyState {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "PageFurniture"
        when: windowShown

        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01;
        }

        function test_optionalLinesAreAbsentWhenNotGiven() {
            const page = createTemporaryObject(header, root);
            const subtitle = findChild(page, "subtitle");
            compare(subtitle.visible, false);
            const titleOnly = page.height;
            page.subtitle = "Your account";
            verify(subtitle.visible);
            tryVerify(() => page.height > titleOnly + 4);
            const row = createTemporaryObject(section, root);
            compare(findChild(row, "detail").visible, false);
        }

        function test_eachToneTintsTextAndFillAlike_data() {
            return [{
                    "tag": "info",
                    "tone": StatusBadge.Tone.Info,
                    "color": Brand.accent
                }, {
                    "tag": "success",
                    "tone": StatusBadge.Tone.Success,
                    "color": SystemStyle.green
                }, {
                    "tag": "neutral",
                    "tone": StatusBadge.Tone.Neutral,
                    "color": SystemStyle.secondaryLabel
                }, {
                    "tag": "warning",
                    "tone": StatusBadge.Tone.Warning,
                    "color": SystemStyle.orange
                },];
        }
        function test_eachToneTintsTextAndFillAlike(data) {
            const b = createTemporaryObject(badge, root, {
                    "tone": data.tone
                });
            verify(sameColour(b.toneColor, data.color));
            fuzzyCompare(b.color.a, data.color.a * 0.12, 0.01);
            fuzzyCompare(b.color.r, data.color.r, 0.01);
            compare(b.radius, 7);
        }

        function test_theEmptyStatesRunTheirActionOnce_data() {
            return [{
                    "tag": "projects",
                    "component": projectsEmpty,
                    "button": "newProjectButton",
                    "signal": "create"
                }, {
                    "tag": "transcriptions",
                    "component": transcriptionsEmpty,
                    "button": "importAudioButton",
                    "signal": "importAudio"
                },];
        }
        function test_theEmptyStatesRunTheirActionOnce(data) {
            const state = createTemporaryObject(data.component, root);
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy {}", root);
            spy.target = state;
            spy.signalName = data.signal;
            mouseClick(findChild(state, data.button));
            compare(spy.count, 1);
        }
    }
}
