pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The import sheet: audio, then the chart's name and kind, then the upload, each written straight
// into the store's import draft. Wide sheets show a side panel with a looping clip per step.
Popup {
    id: sheet

    property ProjectStore store: null
    readonly property alias wizard: wizard
    readonly property bool showsPanel: ImportWizardRules.showsPanel(width)
    // The headline text style at the light weight the sheet uses throughout.
    readonly property font lightHeadline: SystemStyle.system(13, Font.Light)

    // A transcription of `kind` (the kind the upload started with) is in the library.
    signal completed(string kind)

    modal: true
    focus: true
    // Centred over the window's content, below its menu bar.
    anchors.centerIn: parent
    // The sheet's own size, clamped to the window (whose minimum is smaller than the sheet's).
    width: parent ? Math.min(parent.width, Math.max(Math.min(880, parent.width - 40), 800)) : 880
    height: parent ? Math.min(parent.height, Math.max(Math.min(590, parent.height - 40), 560)) : 590
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: wizard.reset()

    ImportWizardModel {
        id: wizard
        pipeline: sheet.store ? sheet.store.importPipeline : null
        onCompleted: kind => sheet.completed(kind)
        onDismissRequested: sheet.close()
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.28)
    }

    background: Rectangle {
        radius: 14
        color: "white"
    }

    // The sheet's content: side panel and form. Plain anchors, not a layout: the panel comes and
    // goes while the sheet is being resized.
    Item {
        anchors.fill: parent

        // One panel per step, each with its own player; none below the panel width, and none while
        // the sheet is closed: the sheet lives as long as the window, its clip only while it shows.
        Item {
            id: panelSlot
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: sheet.showsPanel ? ImportWizardRules.panelWidth(sheet.width) : 0
        }
        Repeater {
            model: sheet.visible && sheet.showsPanel ? [wizard.panelVideo] : []
            delegate: ImportWizardVisualPanel {
                id: panel
                required property string modelData
                objectName: "visualPanel"
                parent: panelSlot
                width: panelSlot.width
                height: panelSlot.height
                video: modelData
                eyebrow: wizard.panelEyebrow
                title: wizard.panelTitle
                // The clip follows the sheet's rounded leading corners; the software renderer
                // has no effects, and there the panel's own backdrop keeps the corners.
                layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                layer.effect: OpacityMask {
                    maskSource: Item {
                        width: panel.width
                        height: panel.height
                        Rectangle {
                            anchors.fill: parent
                            radius: 14
                        }
                        Rectangle {
                            anchors.right: parent.right
                            width: 20
                            height: parent.height
                        }
                    }
                }
                NumberAnimation on opacity  {
                    from: 0
                    to: 1
                    duration: AppMotion.page
                }
            }
        }

        ColumnLayout {
            objectName: "wizardForm"
            anchors.left: panelSlot.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            anchors.topMargin: 24
            anchors.bottomMargin: 24
            spacing: 18

            RowLayout {
                Layout.fillWidth: true
                BrizText {
                    objectName: "wizardTitle"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: wizard.title
                    size: 30
                    elide: Text.ElideRight
                }
                PlainButton {
                    objectName: "closeButton"
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 32
                    implicitHeight: 32
                    Accessible.name: "Close"
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "xmark"
                            size: 12
                            weight: Font.Light
                            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.5)
                        }
                    }
                    onClicked: sheet.close()
                }
            }

            Row {
                objectName: "stepIndicator"
                spacing: 18
                Repeater {
                    model: wizard.tabs
                    delegate: ColumnLayout {
                        id: tab
                        required property var modelData
                        readonly property bool lit: modelData.active || modelData.done
                        spacing: 5
                        width: Math.max(64, implicitWidth)
                        RowLayout {
                            spacing: 6
                            Text {
                                text: tab.modelData.number
                                textFormat: Text.PlainText
                                font: SystemStyle.caption2
                                color: tab.lit ? Brand.accent : Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.28)
                            }
                            Text {
                                text: tab.modelData.title
                                textFormat: Text.PlainText
                                font: SystemStyle.caption
                                color: tab.lit ? Brand.ink : Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.42)
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 1.5
                            color: tab.modelData.active ? Brand.accent : "transparent"
                        }
                    }
                }
            }

            Flickable {
                id: stepArea
                objectName: "stepArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
                clip: true
                contentWidth: width
                contentHeight: Math.max(stepLoader.implicitHeight + 4, height)
                boundsBehavior: Flickable.StopAtBounds
                // A step taller than the area keeps its bar in view, so the cut-off rows read as
                // more to scroll to.
                ScrollBar.vertical: ScrollBar {
                    id: stepScrollBar
                    objectName: "stepScrollBar"
                    policy: stepArea.contentHeight > stepArea.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                // The steps' contents; only the current one shows, sliding in when it changes.
                Item {
                    id: stepLoader
                    objectName: "stepLoader"
                    y: 2
                    // Clear of the scroll bar, so it never covers a row's check mark.
                    width: stepArea.width - (stepScrollBar.visible ? stepScrollBar.width + 6 : 0)
                    implicitHeight: wizard.step === ImportWizardModel.Kind ? kindContent.implicitHeight : (wizard.step === ImportWizardModel.Upload ? uploadContent.implicitHeight : 260)
                    height: Math.max(implicitHeight, stepArea.height - 4)

                    Connections {
                        target: wizard
                        function onStepChanged() {
                            stepIn.restart();
                        }
                    }

                    Item {
                        objectName: "audioStep"
                        height: parent.height
                        visible: wizard.step === ImportWizardModel.Audio
                        width: parent.width
                        implicitHeight: 260
                        DarkDropzone {
                            objectName: "darkDropzone"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width, 760)
                            height: Math.max(parent.height, implicitHeight)
                            hasAudio: wizard.hasAudio
                            fileName: wizard.fileName
                            onClicked: sheet.store.pickAudio()
                            onDropURL: location => sheet.store.acceptAudio(location)
                        }
                    }
                    Item {
                        id: kindContent
                        objectName: "kindStep"
                        height: parent.height
                        visible: wizard.step === ImportWizardModel.Kind
                        width: parent.width
                        implicitHeight: kindColumn.implicitHeight
                        ColumnLayout {
                            id: kindColumn
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width, 660)
                            spacing: 26

                            ChartNameField {
                                objectName: "chartNameField"
                                Layout.fillWidth: true
                                store: sheet.store
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                FieldEyebrow {
                                    label: "Chart type"
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Repeater {
                                        model: SheetKindChoice.selectable
                                        delegate: SheetKindRow {
                                            required property string modelData
                                            objectName: "kindRow:" + modelData
                                            Layout.fillWidth: true
                                            kind: modelData
                                            selected: sheet.store && sheet.store.selectedKind === modelData
                                            onClicked: wizard.chooseKind(modelData)
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Item {
                        id: uploadContent
                        objectName: "uploadStep"
                        height: parent.height
                        visible: wizard.step === ImportWizardModel.Upload
                        width: parent.width
                        implicitHeight: card.implicitHeight
                        Rectangle {
                            id: card
                            objectName: "uploadCard"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width, 620)
                            implicitHeight: cardColumn.implicitHeight + 40
                            height: implicitHeight
                            radius: 12
                            color: Brand.soft

                            ColumnLayout {
                                id: cardColumn
                                anchors.fill: parent
                                anchors.margins: 20
                                spacing: 16

                                RowLayout {
                                    spacing: 8
                                    SymbolIcon {
                                        name: "icloud.and.arrow.up"
                                        size: 18
                                        weight: Font.Light
                                        color: Brand.ink
                                    }
                                    Text {
                                        objectName: "uploadHeadline"
                                        text: wizard.uploadHeadline
                                        textFormat: Text.PlainText
                                        font: SystemStyle.title3
                                        color: Brand.ink
                                    }
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 14
                                    SymbolIcon {
                                        name: "music.note"
                                        size: 15
                                        weight: Font.Light
                                        color: Brand.ink
                                    }
                                    Text {
                                        objectName: "uploadFileName"
                                        Layout.fillWidth: true
                                        text: wizard.fileName
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        maximumLineCount: 1
                                        font: sheet.lightHeadline
                                        color: Brand.ink
                                    }
                                    Text {
                                        objectName: "uploadKind"
                                        text: wizard.kindLabel
                                        textFormat: Text.PlainText
                                        font: sheet.lightHeadline
                                        color: SystemStyle.secondaryLabel
                                    }
                                }
                                ProgressBar {
                                    id: bar
                                    objectName: "uploadProgress"
                                    Layout.fillWidth: true
                                    visible: wizard.showsProgress
                                    from: 0
                                    to: 1
                                    value: sheet.store ? sheet.store.uploadProgress : 0
                                    background: Rectangle {
                                        implicitHeight: 4
                                        radius: 2
                                        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.1)
                                    }
                                    contentItem: Item {
                                        implicitHeight: 4
                                        Rectangle {
                                            width: bar.visualPosition * parent.width
                                            height: parent.height
                                            radius: 2
                                            color: Brand.accent
                                        }
                                    }
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    Text {
                                        objectName: "uploadStatus"
                                        Layout.fillWidth: true
                                        text: wizard.statusText
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WordWrap
                                        font: SystemStyle.callout
                                        color: SystemStyle.secondaryLabel
                                    }
                                    Text {
                                        objectName: "uploadPercent"
                                        Layout.alignment: Qt.AlignTop
                                        visible: wizard.showsProgress
                                        text: wizard.percentText
                                        textFormat: Text.PlainText
                                        font: SystemStyle.callout
                                        color: SystemStyle.secondaryLabel
                                    }
                                }
                            }
                        }
                    }
                }
                ParallelAnimation {
                    id: stepIn
                    MotionAnimation {
                        target: stepLoader
                        property: "x"
                        from: AppMotion.enabled ? 36 : 0
                        to: 0
                        duration: AppMotion.page
                    }
                    MotionAnimation {
                        target: stepLoader
                        property: "opacity"
                        from: AppMotion.enabled ? 0 : 1
                        to: 1
                        duration: AppMotion.page
                    }
                }
            }

            BassChordsToggle {
                objectName: "bassChords"
                visible: wizard.step === ImportWizardModel.Kind
                Layout.fillWidth: true
                store: sheet.store
            }

            RowLayout {
                objectName: "footer"
                Layout.fillWidth: true
                PlainButton {
                    objectName: "backButton"
                    enabled: !wizard.backDisabled
                    opacity: enabled ? 1 : 0.4
                    implicitHeight: 38
                    contentItem: Text {
                        text: "Back"
                        textFormat: Text.PlainText
                        font: SystemStyle.callout
                        color: SystemStyle.secondaryLabel
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: wizard.back()
                }
                Item {
                    Layout.fillWidth: true
                }
                PlainButton {
                    objectName: "actionButton"
                    enabled: !wizard.actionDisabled
                    opacity: enabled ? 1 : 0.38
                    leftPadding: 18
                    rightPadding: 18
                    implicitHeight: 38
                    Accessible.name: wizard.actionTitle
                    background: Rectangle {
                        radius: 10
                        color: Brand.accent
                    }
                    contentItem: Text {
                        text: wizard.actionTitle
                        textFormat: Text.PlainText
                        font: SystemStyle.callout
                        color: Brand.ink
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignHCenter
                    }
                    onClicked: wizard.advance()
                }
            }
        }
    }

    Dialog {
        id: comingSoon
        objectName: "comingSoonAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "This feature is coming soon"
        standardButtons: Dialog.Ok
        onClosed: {
            if (sheet.store)
                sheet.store.showComingSoonNotice = false;
        }
    }

    Connections {
        target: sheet.store
        function onShowComingSoonNoticeChanged() {
            if (sheet.store.showComingSoonNotice)
                comingSoon.open();
            else
                comingSoon.close();
        }
    }
}
