import QtQuick

// A sign-in or onboarding screen for the root view's tests: it only shows that it was chosen.
Item {
    property var auth: null
}
