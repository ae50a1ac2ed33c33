pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// The navigation column at the leading edge of the workspace: the brand mark, the three studio
// pages, the plan card and the two footer rows. It holds no selection of its own: a click emits
// `selected` with the row's page id (also for the row already selected).
Rectangle {
    id: sidebar

    // The page id shown as selected; an id of no row selects none.
    property string selection
    property string planLabel: "FREE"
    property bool expanded: true
    // Below this offered height the column tightens its top spacer and footer.
    readonly property bool compact: height < 690
    readonly property real horizontalPadding: expanded ? 12 : 9

    signal selected(string id)

    readonly property var mainItems: [{
            "id": "home",
            "title": "Home",
            "icon": "house",
            "selectedIcon": "house.fill"
        }, {
            "id": "projects",
            "title": "Projects",
            "icon": "folder",
            "selectedIcon": "folder.fill"
        }, {
            "id": "library",
            "title": "Library",
            "icon": "music.note.list",
            "selectedIcon": "music.note.list"
        }]
    readonly property var footerItems: [{
            "id": "tips",
            "title": "Brisola Free",
            "icon": "checkmark.seal",
            "selectedIcon": "checkmark.seal.fill"
        }, {
            "id": "settings",
            "title": "Settings",
            "icon": "gearshape",
            "selectedIcon": "gearshape.fill"
        }]

    implicitWidth: expanded ? 218 : 76
    width: implicitWidth
    color: Brand.soft
    clip: true

    Behavior on width  {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.page
        }
    }

    component Row_: SidebarButton {
        required property var modelData
        objectName: "row_" + modelData.id
        itemID: modelData.id
        title: modelData.title
        symbol: modelData.icon
        selectedSymbol: modelData.selectedIcon
        expanded: sidebar.expanded
        isSelected: sidebar.selection === modelData.id
        Layout.preferredWidth: sidebar.expanded ? sidebar.width - 2 * sidebar.horizontalPadding : 48
        Layout.alignment: Qt.AlignHCenter
        onClicked: sidebar.selected(itemID)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: sidebar.horizontalPadding
        anchors.rightMargin: sidebar.horizontalPadding
        spacing: 0

        Item {
            objectName: "brandMark"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Accessible.role: Accessible.Graphic
            Accessible.name: "Brisola AI Music Studio"

            BrandLogoView {
                objectName: "fullLogo"
                visible: sidebar.expanded
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 164
                height: 44
                opacity: sidebar.expanded ? 1 : 0
                Accessible.ignored: true
            }
            BrandLogoView {
                objectName: "compactLogo"
                visible: !sidebar.expanded
                compact: true
                anchors.centerIn: parent
                width: 38
                height: 38
                Accessible.ignored: true
            }
        }

        Item {
            objectName: "topSpacer"
            Layout.preferredHeight: sidebar.compact ? 14 : 24
        }

        Text {
            objectName: "sectionLabel"
            visible: sidebar.expanded
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 10
            text: "YOUR STUDIO"
            textFormat: Text.PlainText
            font: {
                const f = SystemStyle.system(10, Font.Bold);
                f.letterSpacing = 1.7;
                return f;
            }
            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.38)
        }

        ColumnLayout {
            objectName: "mainRows"
            Layout.alignment: Qt.AlignHCenter
            spacing: 7

            Repeater {
                model: sidebar.mainItems
                delegate: Row_ {
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 14
        }

        ColumnLayout {
            objectName: "footer"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: sidebar.compact ? 12 : 18
            spacing: 8

            Rectangle {
                objectName: "planCard"
                visible: sidebar.expanded
                Layout.preferredWidth: sidebar.width - 2 * sidebar.horizontalPadding
                implicitHeight: planText.implicitHeight + 26
                radius: 16
                color: Brand.soft

                Text {
                    id: planText
                    x: 13
                    y: 13
                    width: parent.width - 26
                    text: sidebar.planLabel
                    textFormat: Text.PlainText
                    font: {
                        const f = SystemStyle.system(10, Font.Bold);
                        f.letterSpacing = 1.2;
                        return f;
                    }
                    color: Brand.ink
                }
            }

            Repeater {
                model: sidebar.footerItems
                delegate: Row_ {
                }
            }
        }
    }
}
