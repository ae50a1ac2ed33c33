import QtQuick

// The chart editor's interface as the workspace drives it: the inputs, the back action and the
// route to the stems.
Item {
    required property string projectID
    required property var store
    required property var tools
    required property var audioOutputFactory
    property var close: null

    signal showStems

    objectName: "chartEditor"
}
