import QtQuick
import Brisola.Ui

// A project folder's cover: the picture, or the note placeholder in the large-title size.
RoundedPicture {
    radius: 14
    placeholderSize: 26
    placeholderWeight: Font.Normal
}
