import QtQuick
import QtTest
import QtMultimedia
import Brisola.Ui

Item {
    id: root
    width: 320
    height: 200

    LoopingVideoPlayer {
        id: first
        resourceName: "no-such-video"
        subdirectory: "ONBOARDING"
    }
    LoopingVideoPlayer {
        id: second
        resourceName: "another-missing-video"
        subdirectory: "ONBOARDING"
    }
    LoopingVideoView {
        id: view
        anchors.fill: parent
        player: first
    }

    TestCase {
        name: "LoopingVideoView"
        when: windowShown

        function test_aMissingVideoIsAnEmptyPlayerThatStillPlaysAndPauses() {
            compare(first.found, false);
            compare(String(first.player.source), "");
            first.play();
            first.pause();
            compare(first.player.audioOutput, null);
        }

        function test_theViewCropsAndFollowsAChangeOfPlayer() {
            compare(view.fillMode, VideoOutput.PreserveAspectCrop);
            compare(first.player.videoOutput, view);
            view.player = second;
            compare(second.player.videoOutput, view);
            compare(first.player.videoOutput, null);
            view.player = first;
            compare(first.player.videoOutput, view);
        }
    }
}
