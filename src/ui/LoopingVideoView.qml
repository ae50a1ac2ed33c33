import QtQuick
import QtMultimedia
import Brisola.Ui

// Shows a LoopingVideoPlayer (or any MediaPlayer) filling the frame, cropped rather than
// letterboxed. Handing it another player switches the picture.
VideoOutput {
    id: view

    property var player: null
    property var attached: null

    fillMode: VideoOutput.PreserveAspectCrop

    function mediaPlayerOf(p) {
        if (!p)
            return null;
        return p.player !== undefined ? p.player : p;
    }

    onPlayerChanged: attach()
    Component.onCompleted: attach()

    function attach() {
        const next = mediaPlayerOf(player);
        if (attached && attached !== next && attached.videoOutput === view)
            attached.videoOutput = null;
        attached = next;
        if (next)
            next.videoOutput = view;
    }
}
