import QtQuick
import Brisola.Ui

// A transcription's artwork: its cover picture, or a soft placeholder with a note; corner radius 5
// and a hairline border. Shown at 30 × 30 in the title bar.
RoundedPicture {
    implicitWidth: 30
    implicitHeight: 30
    radius: 5
    borderWidth: 1
    placeholderSize: 22
    placeholderWeight: Font.Bold
}
