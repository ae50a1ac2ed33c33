import QtQuick

// A screen the root view is given for a route or an account page in its tests: it only shows
// that it was chosen and keeps what it was handed.
Item {
    property var auth: null
    property int projectCount: -1
    property var desktop: null
    property var instruments: []
}
