import QtQuick
import QtQuick.Window
import Brisola.Ui

// Space plays or pauses the working area inside it, unless text is being typed: while a field of
// the chart page is edited (the chart bridge's flag, read on every press; `textEditingActive` can
// add a screen's own reason) or while the focused item takes text input, Space is left to that item. Takes focus without a focus ring; a click on its
// background takes focus away from a field inside it. Keys its children leave unhandled travel up
// to it. (A plain item rather than a focus scope, so taking focus really leaves the field.)
Item {
    id: scope

    property bool textEditingActive: false
    signal toggle

    activeFocusOnTab: true

    Keys.onPressed: event => {
        const chord = Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier;
        if (event.key !== Qt.Key_Space || (event.modifiers & chord))
            return;
        if (SpaceKeyRule.togglesPlayback(scope.Window.window, scope.textEditingActive)) {
            event.accepted = true;
            scope.toggle();
        } else {
            event.accepted = false;
        }
    }

    TapHandler {
        onTapped: scope.forceActiveFocus()
    }
}
