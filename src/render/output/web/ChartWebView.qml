import QtQuick
import QtWebEngine
import Brisola.Render.Web

// The chart editor's view of the chart page. The editor fills the inputs from its model and
// binds the signals to its actions; the controller decides when to reload, zoom and script.
// The linter cannot name the 64-bit revision count behind `structure`, nor see that the
// controller's channel object is the web channel the view takes.
// qmllint disable alias type
Item {
    id: root

    property alias layout: controller.layout
    property alias structure: controller.structure
    property alias litMeasure: controller.litMeasure
    property alias litBeat: controller.litBeat
    property alias sections: controller.sections
    property alias scrollTarget: controller.scrollTarget
    // The width the page zoom follows: the whole editor area's, which the editor hands in.
    property real paneWidth: width
    readonly property alias loading: controller.loading
    readonly property alias webView: view
    // Set when the web engine's page process ended or never started: the chart area says so.
    property string failure: ""

    signal edit(var edit)
    signal seek(string measure, int beat)
    signal toggleBreak(string measure)
    signal revert(string measure, string kind)
    signal copyMeasure
    signal pasteMeasure
    // Ctrl+Z pressed on the page outside a text field.
    signal undo
    signal scrollTargetHandled

    ChartWebViewController {
        id: controller
        paneWidth: root.paneWidth

        onEditRequested: edit => root.edit(edit)
        onSeekRequested: (measure, beat) => root.seek(measure, beat)
        onToggleBreakRequested: measure => root.toggleBreak(measure)
        onRevertRequested: (measure, kind) => root.revert(measure, kind)
        onCopyMeasureRequested: root.copyMeasure()
        onPasteMeasureRequested: root.pasteMeasure()
        onUndoRequested: root.undo()
        onScrollTargetHandled: root.scrollTargetHandled()
        onLoadRequested: url => view.url = url
        onScriptRequested: script => view.runJavaScript(script)
        onZoomRequested: zoom => view.zoomFactor = zoom
    }

    // Nothing the page does is kept on disk.
    WebEngineProfile {
        id: pageProfile
        offTheRecord: true
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        profile: pageProfile
        backgroundColor: "transparent"
        webChannel: controller.channel
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.pluginsEnabled: false

        Component.onCompleted: {
            controller.attachProfile(pageProfile);
            const bridge = WebEngine.script();
            bridge.name = "chart-bridge";
            bridge.sourceCode = controller.bridgeScript;
            bridge.injectionPoint = WebEngineScript.DocumentCreation;
            bridge.worldId = WebEngineScript.MainWorld;
            userScripts.insert(bridge);
        }

        onNavigationRequested: request => {
            if (!controller.acceptsNavigation(request.url, request.isMainFrame))
                request.reject();
        }
        // The chart page opens no window and is granted no permission.
        onNewWindowRequested: request => {}
        onFeaturePermissionRequested: (origin, feature) => view.grantFeaturePermission(origin, feature, false)
        onLoadingChanged: info => {
            if (info.status === WebEngineView.LoadSucceededStatus)
                root.failure = "";
            if (info.status === WebEngineView.LoadSucceededStatus || info.status === WebEngineView.LoadFailedStatus) {
                if (Math.abs(view.zoomFactor - controller.zoom) > 0.001)
                    view.zoomFactor = controller.zoom;
                controller.pageLoadFinished(info.status === WebEngineView.LoadSucceededStatus, info.url);
            }
        }
        onRenderProcessTerminated: (status, code) => {
            if (status !== WebEngineView.NormalTerminationStatus)
                root.failure = "The chart page cannot be shown: the web engine that draws it stopped. Close the chart and open it again.";
            controller.pageLoadFinished(false, view.url);
        }
        onZoomFactorChanged: controller.viewZoomChanged(view.zoomFactor)
    }

    Rectangle {
        objectName: "chartPageFailure"
        anchors.fill: parent
        visible: root.failure !== ""
        color: "white"
        Text {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            text: root.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            color: "#071324"
        }
    }
}
