import QtQuick
import QtQuick.Layouts
import QtTest
import Brisola.Ui
import Brisola.Editor
import EditorTest

// The fixtures of this test are registered by its program, where the linter cannot see them.
// qmllint disable unqualified

// The test case itself is invisible; what it shows lives under this visible root.
Item {
    id: root
    width: 1200
    height: 800

    TestCase {
        id: testCase
        name: "ChartEditorView"
        when: windowShown

        property int counter: 0
        property var closeLog: []

        Component {
            id: screenComponent

            ChartEditorView {
                store: Fixture.store
                tools: Fixture.tools
                audioOutputFactory: Fixture.factory
            }
        }

        function transcription(options) {
            counter += 1;
            const settings = Object.assign({
                    "name": "song-" + counter
                }, options || {});
            return Fixture.transcription(settings);
        }

        function open(options, extra) {
            const id = transcription(options);
            const screen = createTemporaryObject(screenComponent, root, Object.assign({
                        "projectID": id,
                        "width": 1000,
                        "height": 700
                    }, extra || {}));
            verify(screen !== null);
            // The chart is read off the main thread; the model comes with it.
            tryVerify(() => screen.model !== null, 5000);
            return screen;
        }

        function find(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            const lists = [item.children || [], item.contentItem && item.contentItem !== item ? [item.contentItem] : []];
            for (const list of lists) {
                for (let i = 0; i < list.length; ++i) {
                    const found = find(list[i], name);
                    if (found)
                        return found;
                }
            }
            return null;
        }

        function pill(screen) {
            return find(screen, "sectionsPill");
        }

        // The dock's popup content, found through the pill's popup.
        function dockItem(screen, name) {
            screen.showingSections = true;
            const p = pill(screen);
            for (let i = 0; i < p.data.length; ++i) {
                if (p.data[i].objectName === "sectionsDock") {
                    const popup = p.data[i];
                    tryVerify(() => popup.opened);
                    return find(popup.contentItem, name);
                }
            }
            return null;
        }

        function webView(screen) {
            tryVerify(() => find(screen, "chartWebView") !== null, 5000);
            return find(screen, "chartWebView");
        }

        function firstMeasure(screen) {
            return screen.model.selectedMeasureID;
        }

        // A long chart takes tens of milliseconds to read: the screen is made and drawn first, and
        // a screen closed before its chart is read takes no model.
        function test_theChartIsReadAfterTheScreenIsMade() {
            const screen = createTemporaryObject(screenComponent, testCase, {
                    "projectID": transcription()
                });
            compare(screen.model, null);
            verify(!find(screen, "notEditable").visible);
            tryVerify(() => screen.model !== null, 5000);
            verify(screen.hasDocument);
            const closed = createTemporaryObject(screenComponent, testCase, {
                    "projectID": transcription()
                });
            closed.destroy();
            const again = open();
            verify(again.hasDocument);
        }

        function test_compactThresholdAndPadding_data() {
            return [{
                    "tag": "859",
                    "width": 859,
                    "compact": true,
                    "padding": 12
                }, {
                    "tag": "860",
                    "width": 860,
                    "compact": false,
                    "padding": 24
                }];
        }

        function test_compactThresholdAndPadding(data) {
            const screen = open({}, {
                    "width": data.width
                });
            compare(screen.compact, data.compact);
            const canvas = find(screen, "canvas");
            compare(canvas.anchors.margins, data.padding);
            compare(find(screen, "playerBar").compact, data.compact);
        }

        function test_notEditableShowsTheErrorOrTheFallbackAndStillPublishesTools_data() {
            return [{
                    "tag": "unreadable chart",
                    "options": {
                        "broken": true
                    },
                    "fallback": false
                }, {
                    "tag": "no chart source",
                    "options": {
                        "chart": false
                    },
                    "fallback": true
                }];
        }

        function test_notEditableShowsTheErrorOrTheFallbackAndStillPublishesTools(data) {
            const screen = open(data.options);
            compare(screen.hasDocument, false);
            const empty = find(screen, "notEditable");
            verify(empty.visible);
            compare(empty.title, "Chart not editable");
            if (data.fallback)
                compare(empty.detail, "We couldn't find MusicXML, chords or tempo data to create the editor.");
            else
                compare(empty.detail, screen.model.errorMessage);
            verify(screen.model.errorMessage !== "" || data.fallback);
            verify(!find(screen, "editorArea").visible);
            compare(find(screen, "chartWebView"), null);
            tryVerify(() => Fixture.tools.accessory !== null && Fixture.tools.leading !== null);
            compare(Fixture.tools.owner, "chartEditor");
        }

        function test_addingSectionsSuggestsTheNextTitle() {
            const screen = open();
            const field = dockItem(screen, "sectionField");
            verify(field !== null);
            compare(field.text, "Intro");
            // The playhead stays on the first measure, so each title renames its one section.
            const steps = [["Intro", "Verse", "INTRO"], ["Verse", "Chorus", "VERSE"], ["Chorus", "Bridge", "CHORUS"], ["Intro ", "Chorus", "INTRO"], ["", "Chorus", "INTRO"]];
            for (const [typed, next, title] of steps) {
                field.forceActiveFocus();
                field.selectAll();
                if (typed === "")
                    field.remove(0, field.length);
                else
                    for (const c of typed)
                        keyClick(c);
                compare(field.text, typed);
                keyClick(Qt.Key_Return);
                compare(field.text, next, typed);
                compare(screen.newSection, next);
                compare(screen.model.sections.length, 1, typed);
                compare(screen.model.sections[0].title, title, typed);
            }
        }

        function test_analysisStartsAtOnceWithoutSectionsAndAsksWithThem() {
            Fixture.scriptAnalysis([{
                        "start": 0,
                        "title": "Intro"
                    }, {
                        "start": 16,
                        "title": "Verse"
                    }], false, "");
            const screen = open();
            const button = dockItem(screen, "analysisButton");
            const calls = Fixture.analysisCalls();
            mouseClick(button);
            compare(screen.confirmingAnalysis, false);
            tryVerify(() => Fixture.analysisCalls() === calls + 1, 1000);
            tryCompare(screen.model.sections, "length", 2);

            // With sections, the click asks first; Cancel keeps them.
            mouseClick(button);
            compare(screen.confirmingAnalysis, true);
            let dialog = null;
            for (let i = 0; i < screen.data.length; ++i) {
                if (screen.data[i].objectName === "analysisConfirmation")
                    dialog = screen.data[i];
            }
            tryVerify(() => dialog.opened);
            compare(dialog.title, "Replace the sections in this chart?");
            mouseClick(find(dialog.footer, "cancelButton"));
            compare(screen.confirmingAnalysis, false);
            wait(0);
            compare(Fixture.analysisCalls(), calls + 1);
            compare(screen.model.sections.length, 2);
            mouseClick(button);
            tryVerify(() => dialog.opened);
            mouseClick(find(dialog.footer, "replaceButton"));
            tryVerify(() => Fixture.analysisCalls() === calls + 2, 1000);
        }

        function test_aRunningAnalysisShowsItsStatusAndIsDisabled() {
            Fixture.scriptAnalysis([], true, "Listening to the song…");
            const screen = open();
            const button = dockItem(screen, "analysisButton");
            mouseClick(button);
            tryCompare(dockItem(screen, "analysisText"), "text", "Listening to the song…");
            verify(dockItem(screen, "analysisSpinner").visible);
            compare(button.enabled, false);
            Fixture.releaseAnalysis();
            tryCompare(button, "enabled", true);
            compare(dockItem(screen, "analysisText").text, "Analyze sections with AI");
            verify(!dockItem(screen, "analysisSpinner").visible);
        }

        function test_theNoAudioTextStandsOverAnOldError() {
            const screen = open({
                    "audio": false
                });
            screen.model.analyzeSections();
            tryVerify(() => screen.model.sectionsError !== "");
            const button = dockItem(screen, "analysisButton");
            compare(button.enabled, false);
            verify(dockItem(screen, "noAudioMessage").visible);
            verify(!dockItem(screen, "sectionsErrorMessage").visible);
        }

        function test_sectionRowsRevealTheirMeasureAndTheTrashDeletes() {
            const screen = open();
            screen.model.addSection("Intro");
            compare(screen.model.sections.length, 1);
            const targets = [];
            screen.model.scrollTargetChanged.connect(() => targets.push(screen.model.scrollTarget));
            tryVerify(() => dockItem(screen, "sectionRow") !== null);
            const row = dockItem(screen, "sectionRow");
            // The list appears in the open dock; its rows take their places on the next frame.
            waitForRendering(row);
            mouseClick(row);
            verify(targets.indexOf(screen.model.sections[0].measureID) >= 0);
            compare(dockItem(screen, "deleteSection").Accessible.name, "Delete INTRO");
            mouseClick(dockItem(screen, "deleteSection"));
            compare(screen.model.sections.length, 0);
            verify(dockItem(screen, "emptySectionsMessage").visible);
        }

        function test_pageMessagesReachTheModel() {
            const screen = open();
            const page = webView(screen);
            const measure = firstMeasure(screen);
            verify(measure !== "");
            page.edit(Fixture.chordEdit(measure, 0, "Am7"));
            verify(Fixture.chordsAt(screen.model, measure).indexOf("Am7") >= 0);
            page.seek(measure, 2);
            compare(screen.model.selectedBeatIndex, 2);
            const depth = Fixture.undoDepth(screen.model);
            page.toggleBreak(measure);
            compare(Fixture.undoDepth(screen.model), depth + 1);
            page.revert(measure, "chord");
            compare(Fixture.undoDepth(screen.model), depth + 1);
            page.revert(measure, "break");
            compare(Fixture.undoDepth(screen.model), depth + 2);
            compare(screen.model.canPaste, false);
            page.copyMeasure();
            compare(screen.model.canPaste, true);
            page.pasteMeasure();
            compare(Fixture.undoDepth(screen.model), depth + 3);
        }

        // Runs a script in the chart page and waits for its answer.
        function pageValue(page, script) {
            let answered = false;
            let value;
            page.webView.runJavaScript(script, result => {
                    value = result;
                    answered = true;
                });
            tryVerify(() => answered, Fixture.timeLimitMs, "the page never answered");
            return value;
        }

        function loadedPage(screen) {
            const page = webView(screen);
            tryVerify(() => !page.loading && page.webView.url.toString() !== "", 20000);
            tryVerify(() => pageValue(page, "!!window.paginate && !!window.webkit"), 5000);
            return page;
        }

        // What the page shows is the document after every change: an undone chord reads as it
        // was, in the page itself, also when nothing reloads the page.
        function test_thePageShowsTheChartAfterAnEditAndItsUndo() {
            const screen = open();
            const page = loadedPage(screen);
            const measure = firstMeasure(screen);
            const cell = "document.querySelector('.cell[data-kind=chord][data-measure=\"" + measure + "\"][data-beat=\"0\"]')";
            const before = pageValue(page, cell + ".textContent");
            verify(before !== "" && before !== "F6", before);
            const loads = [];
            page.webView.loadingChanged.connect(info => loads.push(info.status));

            // Typed as the user types: the field takes the focus, gets its text and is left.
            page.webView.forceActiveFocus();
            tryVerify(() => pageValue(page, "document.hasFocus()") === true, 5000);
            pageValue(page, "(function () { const c = " + cell + "; c.focus(); c.textContent = 'F6'; c.blur(); return true; })()");
            tryVerify(() => Fixture.chordsAt(screen.model, measure).indexOf("F6") >= 0, 5000);
            compare(pageValue(page, cell + ".textContent"), "F6");

            screen.model.undo();
            compare(Fixture.chordsAt(screen.model, measure).indexOf("F6"), -1);
            tryVerify(() => pageValue(page, cell + ".textContent") === before, 5000, "the page still shows the undone chord");

            // A transposition and its undo reach the page the same way.
            screen.model.transposeTo(2);
            tryVerify(() => pageValue(page, cell + ".textContent") !== before, 5000);
            screen.model.undo();
            tryVerify(() => pageValue(page, cell + ".textContent") === before, 5000);
            compare(loads.length, 0);
        }

        // Ctrl+Z undoes the last change as the toolbar's Undo does, with the focus on the screen or
        // on the chart page; while a chord or a section title is typed, the key stays the field's,
        // and nothing is undone behind an open question.
        function test_ctrlZUndoesTheChartUnlessAFieldIsTypedIn_data() {
            return [{
                    "tag": "screen",
                    "undoes": true
                }, {
                    "tag": "chart page",
                    "undoes": true
                }, {
                    "tag": "chord field",
                    "undoes": false
                }, {
                    "tag": "section title field",
                    "undoes": false
                }, {
                    "tag": "question open",
                    "undoes": false
                },];
        }
        function test_ctrlZUndoesTheChartUnlessAFieldIsTypedIn(data) {
            const screen = open();
            const page = loadedPage(screen);
            const cell = "document.querySelector('.cell[data-kind=chord][data-measure=\"" + firstMeasure(screen) + "\"][data-beat=\"0\"]')";
            let field = null;
            if (data.tag === "screen") {
                screen.forceActiveFocus();
            } else {
                page.webView.forceActiveFocus();
                tryVerify(() => pageValue(page, "document.hasFocus()") === true, 5000);
            }
            let typed = "";
            if (data.tag === "chord field") {
                pageValue(page, "(function () { " + cell + ".focus(); return true; })()");
                tryVerify(() => Fixture.chartTextEditing, 5000, "the page never said a field has focus");
                typed = pageValue(page, cell + ".textContent");
                keyClick("9");
                tryVerify(() => pageValue(page, cell + ".textContent") !== typed, 5000, "the chord field took no key");
            } else if (data.tag === "section title field") {
                field = dockItem(screen, "sectionField");
                field.forceActiveFocus();
                field.selectAll();
                keyClick("v");
                compare(field.text, "v");
            }
            const depth = Fixture.undoDepth(screen.model);
            screen.model.setMeasuresPerRow(3);
            compare(Fixture.undoDepth(screen.model), depth + 1);
            let question = null;
            if (data.tag === "question open") {
                for (let i = 0; i < screen.data.length; ++i) {
                    if (screen.data[i].objectName === "analysisConfirmation")
                        question = screen.data[i];
                }
                screen.confirmingAnalysis = true;
                tryVerify(() => question.opened);
            }

            keyClick(Qt.Key_Z, Qt.ControlModifier);
            compare(Fixture.undoDepth(screen.model), data.undoes ? depth : depth + 1);
            if (field)
                compare(field.text, "Intro", "the field's own undo");
            if (typed !== "")
                tryVerify(() => pageValue(page, cell + ".textContent") === typed, 5000, "the chord field's own undo");
            // The toolbar's Undo still takes the change back.
            if (!data.undoes) {
                screen.model.undo();
                compare(Fixture.undoDepth(screen.model), depth);
            }
            if (data.tag === "chord field")
                pageValue(page, "(function () { " + cell + ".blur(); return true; })()");
            if (question)
                screen.confirmingAnalysis = false;
        }

        // A chord left with Escape (or Enter) is kept, and a Ctrl+Z pressed right after it, before
        // the page has said the field is left, undoes that chord as the toolbar's Undo does, once.
        function test_ctrlZRightAfterLeavingAChordUndoesIt_data() {
            return [{
                    "tag": "Escape",
                    "key": Qt.Key_Escape
                }, {
                    "tag": "Enter",
                    "key": Qt.Key_Return
                }];
        }
        function test_ctrlZRightAfterLeavingAChordUndoesIt(data) {
            const limit = Fixture.timeLimitMs;
            const screen = open();
            const page = loadedPage(screen);
            const measure = firstMeasure(screen);
            const cell = "document.querySelector('.cell[data-kind=chord][data-measure=\"" + measure + "\"][data-beat=\"0\"]')";
            // A change before the chord, which the one Ctrl+Z must leave alone.
            screen.model.setMeasuresPerRow(3);
            page.webView.forceActiveFocus();
            tryVerify(() => pageValue(page, "document.hasFocus()") === true, limit);
            const chords = Fixture.chordsAt(screen.model, measure);
            const shown = pageValue(page, cell + ".textContent");
            pageValue(page, "(function () { " + cell + ".focus(); return true; })()");
            tryVerify(() => Fixture.chartTextEditing, limit, "the page never said a field has focus");
            const depth = Fixture.undoDepth(screen.model);
            keyClick("9");
            tryVerify(() => pageValue(page, cell + ".textContent") !== shown, limit, "the chord field took no key");
            // The keys the page has handled, noted after its own handlers have run.
            pageValue(page, "(function () { window.keysHandled = []; window.addEventListener('keyup', e => window.keysHandled.push(e.key)); return true; })()");

            keyClick(data.key);
            keyClick(Qt.Key_Z, Qt.ControlModifier);
            tryVerify(() => !Fixture.chartTextEditing, limit, "the field was not left");
            // What the page sends while it handles a key reaches the screen before its answer to a
            // script it runs later: once it has handled the Ctrl key's release, which ends the
            // Ctrl+Z, every undo it sent for the key has been taken.
            tryVerify(() => pageValue(page, "window.keysHandled.indexOf('Control') >= 0"), limit, "the page never handled the Ctrl+Z");
            compare(Fixture.undoDepth(screen.model), depth, "the typed chord is undone, and only it");
            compare(Fixture.chordsAt(screen.model, measure), chords);
            tryVerify(() => pageValue(page, cell + ".textContent") === shown, limit, "the page still shows the typed chord");
            compare(Fixture.undoDepth(screen.model), depth);
        }

        function test_aPlayerThatCannotStartShowsItsText() {
            const screen = open();
            tryVerify(() => screen.player.duration > 0, 5000);
            Fixture.failNextStart("The sound device could not be opened.");
            mouseClick(find(screen, "playButton"));
            const line = find(screen, "errorLine");
            tryVerify(() => line.visible);
            compare(line.text, screen.player.errorMessage);
            verify(line.text !== "");
        }

        function test_backWhilePlayingPausesAndClearsTheSlotBeforeClosing() {
            const log = [];
            const screen = open({}, {
                    "close": () => log.push({
                                "playing": screen.player.isPlaying,
                                "leading": Fixture.tools.leading,
                                "owner": Fixture.tools.owner
                            })
                });
            tryVerify(() => Fixture.tools.leading !== null && Fixture.tools.owner === "chartEditor");
            tryVerify(() => screen.player.duration > 0, 5000);
            screen.togglePlayback();
            tryVerify(() => screen.player.isPlaying);
            const title = Fixture.tools.leading.createObject(root);
            mouseClick(find(title, "backButton"));
            compare(log.length, 1);
            compare(log[0].playing, false);
            compare(log[0].leading, null);
            title.destroy();
        }

        function saveFailedDialog(screen) {
            for (let i = 0; i < screen.data.length; ++i) {
                if (screen.data[i].objectName === "saveFailedDialog")
                    return screen.data[i];
            }
            return null;
        }

        // Leaving is held while the last edit cannot be saved: an alert names the folder and what
        // to do; Try Again leaves once the folder can be written, Stay keeps the editor.
        function test_backWithAnEditThatCannotBeSavedAsksWhatToDo() {
            let closed = 0;
            const screen = open({}, {
                    "close": () => closed += 1
                });
            tryVerify(() => Fixture.tools.leading !== null && Fixture.tools.owner === "chartEditor");
            screen.model.setMeasuresPerRow(3);
            Fixture.blockChartFolder(screen.model, true);
            const title = Fixture.tools.leading.createObject(root);
            mouseClick(find(title, "backButton"));
            compare(closed, 0);
            compare(Fixture.tools.owner, "chartEditor");
            const dialog = saveFailedDialog(screen);
            tryVerify(() => dialog.opened);
            compare(dialog.title, "The chart could not be saved");
            const advice = find(dialog.contentItem, "saveFailedAdvice") || dialog.contentItem;
            verify(screen.model.saveFailureAdvice !== "");
            verify(advice.text.indexOf(screen.model.saveFailureAdvice) === 0, advice.text);
            verify(advice.text.indexOf("permissions") >= 0, advice.text);

            mouseClick(find(dialog.footer, "stayButton"));
            tryVerify(() => !dialog.visible);
            compare(closed, 0);

            // Once the chart can be written, Try Again leaves with the edit on disk.
            mouseClick(find(title, "backButton"));
            tryVerify(() => dialog.opened);
            Fixture.blockChartFolder(screen.model, false);
            mouseClick(find(dialog.footer, "tryAgainButton"));
            compare(closed, 1);
            compare(Fixture.savedMeasuresPerRow(screen.projectID), 3);
            title.destroy();
        }

        // Leaving without the edit is the user's choice in the alert, for Separate tracks too; the
        // edit is never written afterwards.
        function test_separateTracksCanLeaveWithoutAnEditThatCannotBeSaved() {
            let stems = 0;
            const screen = open();
            const chartFile = Fixture.folderPath(screen.projectID, "chart.brizchart");
            screen.showStems.connect(() => stems += 1);
            screen.model.setMeasuresPerRow(3);
            Fixture.blockChartFolder(screen.model, true);
            screen.separateTracks();
            compare(stems, 0);
            const dialog = saveFailedDialog(screen);
            tryVerify(() => dialog.opened);
            mouseClick(find(dialog.footer, "leaveWithoutSavingButton"));
            compare(stems, 1);
            compare(Fixture.tools.owner === "chartEditor", false);
            // The block took the folder's files with it; a write after leaving would bring one back.
            Fixture.blockChartFolder(screen.model, false);
            screen.destroy();
            wait(0);
            verify(!Fixture.fileExists(chartFile), chartFile);
        }

        function test_leavingWithAPageFieldFocusedLetsSpaceToggleNextTime() {
            const screen = open();
            Fixture.chartTextEditing = true;
            screen.destroy();
            wait(0);
            compare(Fixture.chartTextEditing, false);
            const next = open();
            tryVerify(() => next.player.duration > 0, 5000);
            next.forceActiveFocus();
            keyClick(Qt.Key_Space);
            tryVerify(() => next.player.isPlaying);
            keyClick(Qt.Key_Space);
            tryVerify(() => !next.player.isPlaying);
        }

        function test_playbackFollowsTheBeatWithoutReloadingThePage() {
            const screen = open();
            const page = webView(screen);
            tryVerify(() => !page.loading && page.webView.url.toString() !== "", 20000);
            tryVerify(() => screen.player.duration > 0, 5000);
            const loads = [];
            page.webView.loadingChanged.connect(info => loads.push(info.status));
            screen.togglePlayback();
            tryVerify(() => screen.player.isPlaying);
            const beats = [];
            for (let i = 0; i < 60; ++i) {
                Fixture.render(1 / 30);
                wait(1);
                if (beats.indexOf(page.litBeat + "@" + page.litMeasure) < 0)
                    beats.push(page.litBeat + "@" + page.litMeasure);
            }
            tryVerify(() => screen.player.currentTime >= 1.9, 3000);
            verify(beats.length >= 3, beats.join(","));
            compare(loads.length, 0);
            screen.togglePlayback();
        }
    }
}
