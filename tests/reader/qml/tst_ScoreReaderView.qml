import QtQuick
import QtTest
import Brisola.Ui
import Brisola.Reader
import ReaderTest

// The fixtures of this test are registered by its program, where the linter cannot see them.
// qmllint disable unqualified

TestCase {
    id: testCase
    name: "ScoreReaderView"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    WorkspaceTools {
        id: workspaceTools
    }

    Component {
        id: readerComponent
        ScoreReaderView {
            store: ReaderFixture.store
            tools: workspaceTools
            audioOutputFactory: ReaderFixture.factory
        }
    }

    Component {
        id: otherTools
        Item {}
    }

    SignalSpy {
        id: stemsSpy
        signalName: "showStems"
    }
    SignalSpy {
        id: exportSpy
        signalName: "exportChart"
    }

    function open(options, extra) {
        const id = ReaderFixture.makeProject(options);
        const properties = Object.assign({
            projectID: id
        }, extra || {});
        const reader = createTemporaryObject(readerComponent, testCase, Object.assign({
            width: testCase.width,
            height: testCase.height
        }, properties));
        verify(reader);
        // The chart behind the beats is read off the main thread; the player follows it.
        tryVerify(() => reader.session.playback !== null, 5000, "the reader's player is made");
        return reader;
    }

    function toolButtons() {
        const row = createTemporaryObject(workspaceTools.accessory, testCase);
        verify(row);
        const shown = [];
        for (let i = 0; i < row.children.length; ++i)
            if (row.children[i].visible)
                shown.push(row.children[i].title);
        return {
            row: row,
            shown: shown
        };
    }

    function findNamed(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        const lists = [item.children, item.contentItem ? [item.contentItem] : []];
        for (const list of lists) {
            for (let i = 0; i < list.length; ++i) {
                const found = findNamed(list[i], name);
                if (found)
                    return found;
            }
        }
        return null;
    }

    function popupContent(reader) {
        reader.showingSections = true;
        const pill = findNamed(reader, "sectionsPill");
        verify(pill);
        let dock = null;
        for (let i = 0; i < pill.data.length; ++i)
            if (pill.data[i].objectName === "sectionsDock")
                dock = pill.data[i];
        verify(dock, "the sections popover");
        tryVerify(() => dock.opened && dock.contentItem.width > 0);
        waitForRendering(dock.contentItem);
        return dock.contentItem;
    }

    function init() {
        workspaceTools.clear(workspaceTools.owner);
    }

    function test_toolMatrix_data() {
        return [
            {
                tag: "pdf and audio",
                options: {
                    pdf: true,
                    audio: 2
                },
                shown: ["Stems"]
            },
            {
                tag: "pdf, audio and score file",
                options: {
                    pdf: true,
                    audio: 2,
                    mscx: true
                },
                shown: ["Stems", "Export"]
            },
            {
                tag: "pdf and score file without audio",
                options: {
                    pdf: true,
                    mscx: true
                },
                shown: ["Export"]
            },
            {
                tag: "no pdf, audio",
                options: {
                    audio: 2
                },
                shown: ["Stems"]
            },
            {
                tag: "neither",
                options: {
                    pdf: true
                },
                shown: null
            }
        ];
    }

    function test_toolMatrix(data) {
        workspaceTools.publish("chartEditor", null, otherTools);
        open(data.options);
        if (data.shown === null) {
            compare(workspaceTools.owner, "chartEditor", "the slot is left untouched");
            compare(workspaceTools.accessory, otherTools);
            return;
        }
        tryCompare(workspaceTools, "owner", "scoreReader");
        verify(workspaceTools.leading === null);
        compare(toolButtons().shown, data.shown);
    }

    function test_clearingLeavesAnotherScreensTools() {
        const reader = open({
            pdf: true,
            audio: 2
        });
        tryCompare(workspaceTools, "owner", "scoreReader");
        workspaceTools.publish("chartEditor", null, otherTools);
        reader.destroy();
        compare(workspaceTools.owner, "chartEditor");
        compare(workspaceTools.accessory, otherTools);

        const second = open({
            pdf: true,
            audio: 2
        });
        tryCompare(workspaceTools, "owner", "scoreReader");
        second.visible = false;
        tryVerify(() => workspaceTools.owner === "");
    }

    function test_stemsPausesBeforeItShowsTheStems() {
        const reader = open({
            pdf: true,
            audio: 4,
            chart: true
        });
        stemsSpy.target = reader;
        let playingWhenCalled = null;
        reader.showStems.connect(() => playingWhenCalled = reader.session.playback.isPlaying);
        tryCompare(workspaceTools, "owner", "scoreReader");
        reader.session.playback.toggle();
        verify(reader.session.playback.isPlaying);
        const buttons = toolButtons();
        mouseClick(buttons.row.children[0]);
        compare(stemsSpy.count, 1);
        compare(playingWhenCalled, false);
    }

    function test_exportCallsTheRoute() {
        const reader = open({
            pdf: true,
            mscx: true
        });
        exportSpy.target = reader;
        tryCompare(workspaceTools, "owner", "scoreReader");
        mouseClick(toolButtons().row.children[1]);
        compare(exportSpy.count, 1);
    }

    function test_noPdfShowsThePlaceholderOnly() {
        const reader = open({
            audio: 2
        });
        const placeholder = findNamed(reader, "noPdf");
        verify(placeholder.visible);
        compare(placeholder.title, "No PDF");
        compare(placeholder.detail, "This transcription has no chart to read.");
        verify(!findNamed(reader, "dock").active);
    }

    function test_compactBelow860_data() {
        return [
            {
                tag: "859",
                width: 859,
                compact: true,
                padding: 12
            },
            {
                tag: "860",
                width: 860,
                compact: false,
                padding: 24
            }
        ];
    }

    function test_compactBelow860(data) {
        const reader = open({
            pdf: true,
            audio: 2
        }, {
            width: data.width
        });
        compare(reader.compact, data.compact);
        compare(reader.pagePadding, data.padding);
        const bar = findNamed(reader, "transportBar");
        verify(bar);
        compare(bar.compact, data.compact);
    }

    function test_theDockWithoutAudioHoldsOnlyThePill() {
        const reader = open({
            pdf: true
        });
        verify(!findNamed(reader, "transportBar"));
        verify(findNamed(reader, "sectionsPill"));
    }

    function test_aRowClickTurnsThePageEveryTime() {
        const reader = open({
            pdf: true,
            audio: 2,
            bars: 24,
            sections: [
                {
                    title: "CHORUS",
                    page: "2",
                    x: 100,
                    y: 300
                }
            ]
        });
        const pages = reader.pageView;
        tryCompare(pages, "pageCount", 3, ReaderFixture.readWaitMs);
        const dock = popupContent(reader);
        const row = findNamed(dock, "sectionRow0");
        verify(row);
        tryVerify(() => row.width > 0 && row.height > 0);
        mouseClick(row);
        compare(pages.currentPage, 2);
        tryCompare(pages, "requestedPage", -1);
        pages.scrollBy(0, -100000);
        compare(pages.currentPage, 0);
        mouseClick(row);
        compare(pages.currentPage, 2);
    }

    function test_pageLabels() {
        const reader = open({
            pdf: true,
            audio: 2,
            sections: [
                {
                    title: "INTRO",
                    page: "0"
                },
                {
                    title: "OUTRO",
                    page: "9223372036854775807"
                }
            ]
        });
        const dock = popupContent(reader);
        const list = findNamed(dock, "sectionList");
        verify(list.visible);
        compare(list.count, 2);
        const labels = [];
        for (let i = 0; i < 2; ++i) {
            list.currentIndex = i;
            labels.push(list.currentItem.pageLabel);
        }
        compare(labels, ["Page 1", "Page 9223372036854775807"]);
        // A page no view holds: the click asks for it and nothing turns.
        const far = findNamed(dock, "sectionRow1");
        tryVerify(() => far.width > 0);
        mouseClick(far);
        compare(reader.pageView.currentPage, 0);
    }

    function test_hintThenListAndReturnAddsNothing() {
        const reader = open({
            pdf: true,
            audio: 2
        });
        const dock = popupContent(reader);
        verify(findNamed(dock, "sectionsHint").visible);
        verify(!findNamed(dock, "sectionList").visible);

        const field = findNamed(dock, "titleField");
        field.forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(reader.session.sections.count, 0, "Return adds nothing");

        mouseClick(findNamed(dock, "addSection"));
        compare(reader.session.sections.count, 1);
        compare(findNamed(dock, "sectionCount").text, "1");
        verify(!findNamed(dock, "sectionsHint").visible);
        verify(findNamed(dock, "sectionList").visible);
        compare(field.text, "Verse");
    }

    // A long chart takes tens of milliseconds to read: the score shows first and the player
    // follows it, and a reader closed before its chart is read takes none.
    function test_theScoreShowsBeforeTheChartIsRead() {
        const id = ReaderFixture.makeProject({
            pdf: true,
            audio: 2,
            chart: true
        });
        const size = {
            projectID: id,
            width: testCase.width,
            height: testCase.height
        };
        const reader = createTemporaryObject(readerComponent, testCase, size);
        compare(reader.session.playback, null);
        verify(reader.session.hasPdf);
        tryVerify(() => reader.session.playback !== null, 5000);
        tryVerify(() => reader.session.playback.duration > 0, 5000);
        const closed = createTemporaryObject(readerComponent, testCase, size);
        closed.destroy();
        const again = open({
            pdf: true,
            audio: 2,
            chart: true
        });
        tryVerify(() => again.session.playback.duration > 0, 5000);
    }

    function test_spaceTogglesPlaybackButNotWhileTyping() {
        const reader = open({
            pdf: true,
            audio: 4,
            chart: true
        });
        const player = reader.session.playback;
        reader.forceActiveFocus();
        keyClick(Qt.Key_Space);
        verify(player.isPlaying);
        keyClick(Qt.Key_Space);
        verify(!player.isPlaying);

        const dock = popupContent(reader);
        const field = findNamed(dock, "titleField");
        field.forceActiveFocus();
        keyClick(Qt.Key_Space);
        verify(!player.isPlaying);
        compare(field.text.length, "Intro".length + 1, "the space went into the field");
    }

    function test_spacePlaysAtOnceWhenOpened() {
        const reader = open({
            pdf: true,
            audio: 4,
            chart: true
        });
        tryVerify(() => reader.activeFocus, 5000, "the reader takes the keys when it opens");
        keyClick(Qt.Key_Space);
        verify(reader.session.playback.isPlaying);
    }

    function test_aLockedScoreSaysItCannotBeShown() {
        const reader = open({
            pdf: true,
            locked: true,
            audio: 2,
            chart: true
        });
        const message = findNamed(reader, "cannotShow");
        verify(message, "the message is part of the screen");
        tryVerify(() => message.visible, ReaderFixture.readWaitMs);
        compare(message.title, "This PDF cannot be shown");
        compare(message.detail, "It is protected by a password.");
        compare(reader.pageView.pageCount, 0);
        verify(!findNamed(reader, "partlyRead").visible);
    }

    function test_aScoreReadInPartShowsItsPagesAndSaysSo() {
        const reader = open({
            pdf: true,
            crowded: 60,
            audio: 2
        });
        const pages = reader.pageView;
        tryVerify(() => pages.pageCount === 60 && !pages.loading, ReaderFixture.readWaitMs);
        const notice = findNamed(reader, "partlyRead");
        verify(notice, "the notice is part of the screen");
        verify(notice.visible);
        compare(notice.children[0].text, pages.notice);
        compare(pages.notice, "Not all of its pages could be read: reading them takes more memory or time than the reader allows.");
        verify(!findNamed(reader, "cannotShow").visible, "the pages stay in view");
    }

    function test_withoutChartTheBarShowsTheNoBeatLineAndNothingPlays() {
        const reader = open({
            pdf: true,
            audio: 2
        });
        const bar = findNamed(reader, "transportBar");
        compare(bar.errorMessage, "There is no beat data to sync this score.");
        compare(bar.duration, 0);
        reader.forceActiveFocus();
        keyClick(Qt.Key_Space);
        verify(!bar.isPlaying);
        compare(bar.errorMessage, "There is no beat data to sync this score.", "the model's line stands");
    }

    function test_leavingStopsAndKeepsThePosition() {
        const reader = open({
            pdf: true,
            audio: 4,
            chart: true
        });
        const playback = reader.session.playback;
        playback.seek(1.5);
        playback.toggle();
        verify(playback.isPlaying);
        reader.visible = false;
        verify(!playback.isPlaying);
        compare(playback.currentTime, 1.5);
        tryVerify(() => workspaceTools.owner === "");
    }

    // Every change of the player updates the page view, as it redraws the screen: a score replaced
    // on disk is reloaded by the next one, even while the sounding beat stays the same.
    function test_aReplacedScoreIsReloadedByTheNextChangeOfThePlayer() {
        const reader = open({
            pdf: true,
            audio: 4,
            chart: true,
            bars: 16
        });
        const pages = reader.pageView;
        tryCompare(pages, "pageCount", 2, 5000);
        tryVerify(() => !pages.loading, 5000);
        const longer = ReaderFixture.makeProject({
            pdf: true,
            bars: 24
        });
        verify(ScoreFiles.replaceFile(reader.session.pdfURL, "file://" + longer + "/score.pdf"));
        const player = reader.session.playback;
        const beat = player.activeBeatId;
        player.seek(0.2);
        compare(player.activeBeatId, beat, "the same beat sounds");
        tryCompare(pages, "pageCount", 3, 5000);
    }
}
