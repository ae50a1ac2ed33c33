import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// The bar across the top of the workspace: the sidebar button, the working area's title view or
// the chart-kind selector, a gap, the working area's tools, the FREE badge and the tutorial button.
// The bar stores nothing: choosing a kind emits `outputChosen` (also for the current kind), and the
// other actions are the shell's.
Rectangle {
    id: bar

    property string outputSelection
    property WorkspaceTools tools
    property bool compact: false
    property bool sidebarHidden: false
    // A function, or null for no sidebar button (and no shortcut).
    property var toggleSidebar: null
    readonly property bool hasSidebarToggle: typeof toggleSidebar === "function"
    readonly property bool showsLeading: tools !== null && tools.leading !== null
    // What the leading view keeps when space runs short: its buttons and the first word of its
    // title when it says how much that is, else a few letters.
    readonly property real leadingMinimum: Math.min(leading.implicitWidth, leastWidth(leading.item))
    // The tools' width with every chip at full size, remembered while they are.
    property real fullToolsWidth: 0
    // Too narrow for the tools at full size: their chips are condensed (never cut or pushed out).
    // Not before the bar has a width, so the tools arriving first are measured at full size.
    readonly property bool toolsCondensed: accessory.item !== null && width > 0 && width < row.anchors.leftMargin + row.anchors.rightMargin + (sidebarButton.visible ? sidebarButton.Layout.preferredWidth + row.spacing : 0) + (bar.showsLeading ? leadingMinimum : kindSelector.implicitWidth) + row.spacing + 8 + row.spacing + fullToolsWidth + row.spacing + betaButton.implicitWidth + row.spacing + tutorialButton.Layout.preferredWidth

    signal outputChosen(string kind)
    signal showBetaCenter
    signal showTutorial

    implicitHeight: 52
    color: Qt.rgba(1, 1, 1, 0.98)

    // Ctrl+Alt+S: the Super key belongs to the desktop on Linux.
    Shortcut {
        sequence: "Ctrl+Alt+S"
        enabled: bar.hasSidebarToggle
        onActivated: {
            const toggle = bar.toggleSidebar;
            toggle();
        }
    }

    // A title view may say how narrow it can go (`minimumWidth`); otherwise 110.
    function leastWidth(view) {
        if (view && view["minimumWidth"] !== undefined)
            return view["minimumWidth"];
        return 110;
    }

    function condenseTools() {
        const tools = accessory.item;
        if (tools === null)
            return;
        // The tools are a chip or rows of chips, perhaps inside one another.
        const pending = [tools];
        while (pending.length > 0) {
            const item = pending.pop();
            if (item["condensed"] !== undefined) {
                item["condensed"] = bar.toolsCondensed;
                continue;
            }
            for (let i = 0; i < item.children.length; ++i)
                pending.push(item.children[i]);
        }
    }
    onToolsCondensedChanged: condenseTools()

    RowLayout {
        id: row
        objectName: "row"
        anchors.fill: parent
        anchors.leftMargin: bar.compact ? 12 : 18
        anchors.rightMargin: bar.compact ? 12 : 18
        spacing: 12

        PlainButton {
            id: sidebarButton
            objectName: "sidebarButton"
            visible: bar.hasSidebarToggle
            Layout.preferredWidth: 30
            Layout.minimumWidth: 30
            Layout.preferredHeight: 34
            readonly property string help: bar.sidebarHidden ? "Show the sidebar" : "Hide the sidebar"
            Accessible.name: help
            onClicked: {
                const toggle = bar.toggleSidebar;
                toggle();
            }

            HelpTip {
                objectName: "sidebarHelp"
                text: sidebarButton.help
                visible: sidebarButton.hovered
            }

            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "sidebar.leading"
                    size: 15
                    weight: Font.Light
                    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.55)
                }
            }
        }

        Loader {
            id: leading
            objectName: "leading"
            active: bar.showsLeading
            visible: active
            sourceComponent: bar.showsLeading ? bar.tools.leading : null
            Layout.fillWidth: true
            // A loader's implicit size is its item's, and zero without one. The title gives way
            // first: the leading view shrinks to its minimum before anything else does.
            Layout.preferredWidth: leading.implicitWidth
            Layout.maximumWidth: leading.implicitWidth
            Layout.minimumWidth: bar.leadingMinimum
            Layout.preferredHeight: leading.implicitHeight
        }

        Loader {
            id: kindSelector
            objectName: "kindSelector"
            active: !bar.showsLeading
            visible: active
            sourceComponent: bar.compact ? kindMenu : segmented
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }

        Loader {
            id: accessory
            objectName: "accessory"
            // Made over the next frames: a working area's tools are many menus, and making them in
            // the turn that opens a long chart would hold the window that long.
            asynchronous: true
            active: bar.tools !== null && bar.tools.accessory !== null
            // Shown once whole: a tool half made has no size or text yet, and a click there is lost.
            visible: active && status === Loader.Ready
            sourceComponent: active ? bar.tools.accessory : null
            // The tools never shrink below their size; the bar condenses them instead.
            Layout.minimumWidth: implicitWidth
            onLoaded: bar.condenseTools()
            onImplicitWidthChanged: {
                if (!bar.toolsCondensed)
                    bar.fullToolsWidth = implicitWidth;
            }
        }

        PlainButton {
            id: betaButton
            objectName: "betaButton"
            Layout.minimumWidth: implicitWidth
            Accessible.name: "FREE"
            onClicked: bar.showBetaCenter()

            HelpTip {
                objectName: "betaHelp"
                text: "Open Brisola Free"
                visible: betaButton.hovered
            }

            contentItem: BetaBadge {
                compact: bar.compact
                title: "FREE"
            }
        }

        PlainButton {
            id: tutorialButton
            objectName: "tutorialButton"
            Layout.preferredWidth: 34
            Layout.minimumWidth: 34
            Layout.preferredHeight: 34
            Accessible.name: "Open tutorial"
            transform: Translate {
                y: tutorialHover.offset
            }
            onClicked: bar.showTutorial()

            MotionHover {
                id: tutorialHover
            }
            HelpTip {
                objectName: "tutorialHelp"
                text: "View tutorial again"
                visible: tutorialButton.hovered
            }

            contentItem: Rectangle {
                radius: width / 2
                color: Brand.soft
                border.width: 1
                border.color: Brand.line

                SymbolIcon {
                    anchors.centerIn: parent
                    name: "questionmark"
                    size: 13
                    weight: Font.Bold
                    color: Brand.ink
                }
            }
        }
    }

    // The kind selectors are loaded into this bar only, so they may use its id.
    // qmllint disable unqualified
    Component {
        id: segmented
        SegmentedOutputControl {
            selection: bar.outputSelection
            onChosen: kind => bar.outputChosen(kind)
        }
    }

    Component {
        id: kindMenu
        KindMenuButton {
            selection: bar.outputSelection
            onChosen: kind => bar.outputChosen(kind)
        }
    }
    // qmllint enable unqualified
}
