import QtQuick

// The score reader's interface as the workspace drives it: the inputs, the back action and the
// routes to the stems and to the chart's export.
Item {
    required property string projectID
    required property var store
    required property var tools
    required property var audioOutputFactory
    property var close: null

    signal showStems
    signal exportChart

    objectName: "scoreReader"
}
