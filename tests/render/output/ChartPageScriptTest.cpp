/*
 * Loads chart pages built with the real style sheet and page script into a `WebPageRunner`. A
 * recorder script stands in for the application's "chart" message handler. Most tests call
 * `window.paginate()`, which returns the number of sheets, and then read back how the systems were
 * divided and numbered. The rest use `beatMarkup` on an "editable" page. They check the messages
 * that clicks and Ctrl key presses send, `setLit` and `reveal`, and that the page carries on
 * without a handler.
 */
#include "ChartPageFixture.h"
#include "WebPageRunner.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace brisola;

namespace {

// Used as `data-measure` in the markup and as the expected measure in the messages.
const QString measure = QStringLiteral("11111111-2222-4333-8444-555555555555");

// Collects what the page posts, in place of the application's "chart" handler.
const QString recorder =
    QStringLiteral("<script>window.__sent=[];window.webkit={messageHandlers:{chart:{postMessage:function(m){"
                   "window.__sent.push(m);}}}};</script>");

// The systems box of a sheet is 680 px high with this markup (841.89 - 39 - 25.5 padding, 41 header,
// 22.5 margin, footer 51).
QString systems(int count, double height)
{
    QString html;
    for (int i = 1; i <= count; ++i)
        html += test::fixedSystem(QStringLiteral("S%1").arg(i), height);
    return html;
}

class ChartPageScriptTest : public ::testing::Test {
protected:
    // The `ASSERT` here only ends this helper when the load fails.
    void load(const QString &systemsMarkup, const QString &bodyClass = QStringLiteral("sheet"))
    {
        ASSERT_TRUE(runner.load(test::chartPage(bodyClass, systemsMarkup, recorder)));
    }
    QJsonArray sent()
    {
        // Reads and then clears the list, so each call returns only the messages sent since the
        // previous call.
        const QJsonArray messages = runner.json(QStringLiteral("window.__sent")).toArray();
        runner.run(QStringLiteral("window.__sent=[]"));
        return messages;
    }
    double boxHeight()
    {
        // Only the first sheet's systems box is measured.
        return runner.run(QStringLiteral("document.querySelector('.systems').getBoundingClientRect().height"))
            .toDouble();
    }
    test::WebPageRunner runner;
};

TEST_F(ChartPageScriptTest, oneSheetIsUnnumbered)
{
    load(systems(2, 100));
    EXPECT_EQ(runner.run(QStringLiteral("window.paginate()")).toInt(), 1);
    // A single sheet keeps index "0" and gets an empty number.
    EXPECT_EQ(runner.json(QStringLiteral("[...document.querySelectorAll('.page')].map(p => [p.dataset.page, "
                                         "p.querySelector('.num').textContent])")),
              QJsonArray({QJsonArray({"0", ""})}));
}

// Systems are 200 px high with a 13.5 px gap. Three take 3·200 + 2·13.5 = 627 px, which fits in
// 680, but four need 840.5 px. Eight systems therefore make three sheets.
TEST_F(ChartPageScriptTest, splitsIntoNumberedSheetsAndIsStable)
{
    load(systems(8, 200));
    const QString division =
        QStringLiteral("[...document.querySelectorAll('.page')].map(p => [p.dataset.page, "
                       "p.querySelector('.num').textContent, "
                       "[...p.querySelectorAll('.system')].map(s => s.textContent).join(',')])");
    const QJsonArray expected{QJsonArray{"0", "1 / 3", "S1,S2,S3"}, QJsonArray{"1", "2 / 3", "S4,S5,S6"},
                              QJsonArray{"2", "3 / 3", "S7,S8"}};
    EXPECT_EQ(runner.json(division), expected); // as paginated at load
    EXPECT_EQ(runner.run(QStringLiteral("window.paginate()")).toInt(), 3);
    EXPECT_EQ(runner.json(division), expected);
    // The later sheets come from the template, with the running header.
    EXPECT_EQ(runner.run(QStringLiteral("document.querySelectorAll('.page .running').length")).toInt(), 2);
}

TEST_F(ChartPageScriptTest, movesASystemOnlyWhenItCrossesByMoreThanHalfAPixel)
{
    load(systems(1, 100));
    const double box = boxHeight();
    const double gap = 13.5;
    // At `over` = 0.4 the second system stays, at 0.6 it moves, so the threshold lies between the
    // two.
    for (const auto &[over, sheets] : {std::pair{0.4, 1}, std::pair{0.6, 2}}) {
        // First system plus gap plus second system ends `over` pixels below the box.
        const double second = box - 100 - gap + over;
        // On the first pass there is no second system, so `?.` skips the removal.
        runner.run(QStringLiteral("document.querySelectorAll('.system')[1]?.remove();"
                                  "document.querySelector('.systems').insertAdjacentHTML('beforeend', '%1')")
                       .arg(test::fixedSystem(QStringLiteral("S2"), second)));
        EXPECT_EQ(runner.run(QStringLiteral("window.paginate()")).toInt(), sheets) << "over " << over;
    }
}

// The 900 px system overflows the 680 px box alone. It stays, and the two 50 px systems stay with
// it instead of starting a second sheet.
TEST_F(ChartPageScriptTest, anOversizedFirstSystemStaysWithWhatFollows)
{
    load(systems(1, 900) + systems(2, 50));
    EXPECT_EQ(runner.run(QStringLiteral("window.paginate()")).toInt(), 1);
    EXPECT_EQ(runner.run(QStringLiteral("document.querySelector('.systems').children.length")).toInt(), 3);
}

TEST_F(ChartPageScriptTest, anOversizedFirstSystemOfALaterSheetKeepsTheRest)
{
    // The 900 px system crosses the box and opens sheet 2. There it is oversized again, yet both
    // 50 px systems stay on that sheet.
    load(systems(2, 200) + test::fixedSystem(QStringLiteral("big"), 900) + systems(2, 50));
    EXPECT_EQ(runner.run(QStringLiteral("window.paginate()")).toInt(), 2);
    EXPECT_EQ(
        runner.run(QStringLiteral("document.querySelectorAll('.page')[1].querySelectorAll('.system').length"))
            .toInt(),
        3);
}

// The page divides from one measurement; the division must equal that of moving one sheet at a
// time and measuring again after each move.
TEST_F(ChartPageScriptTest, dividesLikeMeasuringAfterEverySheet)
{
    QString markup;
    // Sixteen uneven heights, repeated three times with 0, 1 and 2 px added, and then a 120 px
    // memo.
    const double heights[] = {97,    150.25, 31,  222, 64.5, 120, 88,    300,
                              45.75, 170,    133, 59,  210,  77,  160.5, 99};
    for (int round = 0; round < 3; ++round)
        for (double h : heights)
            markup += test::fixedSystem(QStringLiteral("x"), h + round);
    markup += QStringLiteral("<div class=\"system memo\" style=\"height:120px\">memo</div>");
    load(markup);
    const QString division = QStringLiteral(
        "[...document.querySelectorAll('.page')].map(p => p.querySelectorAll('.system').length)");
    runner.run(QStringLiteral("window.paginate()"));
    const QJsonArray ours = runner.json(division).toArray();
    // The reference first moves every system back onto the first sheet. It then measures the
    // current sheet and finds the first child that ends more than 0.5 px below the box. It moves
    // that child and all after it onto a new sheet from the template. It stops when no child
    // crosses, or when the crossing child is the first one, or after 400 sheets.
    runner.run(QStringLiteral(R"JS((() => {
        const sheets = [...document.querySelectorAll('.page')];
        const box = sheets[0].querySelector('.systems');
        for (const s of sheets.slice(1)) { s.querySelectorAll('.system').forEach(x => box.appendChild(x)); s.remove(); }
        const model = document.getElementById('sheet-tpl').content.querySelector('.page');
        let current = sheets[0];
        for (let added = 0; added < 400; added++) {
            const b = current.querySelector('.systems');
            const limit = b.getBoundingClientRect().bottom;
            const k = [...b.children].findIndex(c => c.getBoundingClientRect().bottom - limit > 0.5);
            if (k <= 0) break;
            const next = document.importNode(model, true);
            current.after(next);
            [...b.children].slice(k).forEach(c => next.querySelector('.systems').appendChild(c));
            current = next;
        }
    })())JS"));
    EXPECT_EQ(ours, runner.json(division).toArray());
    // At least five sheets, so several page boundaries are compared.
    EXPECT_GE(ours.size(), 5);
}

TEST_F(ChartPageScriptTest, keepsEverythingOnOneSheetWithoutTemplate)
{
    // The last argument leaves out the sheet template, so paginate has nothing to make more sheets
    // from.
    ASSERT_TRUE(
        runner.load(test::chartPage(QStringLiteral("sheet"), systems(8, 200), recorder, true, false)));
    EXPECT_EQ(runner.run(QStringLiteral("window.paginate()")).toInt(), 1);
}

// One editable measure, with `%1` replaced by `measure` everywhere. It holds a chord cell at beat
// 1.5, hit targets for beats 0 and 2, a break rect, a break edit mark, a note field and the notes
// memo.
const QString beatMarkup =
    QStringLiteral(
        "<div class=\"system\"><div class=\"chords\"><span class=\"measure\">"
        "<span class=\"cell\" data-kind=\"chord\" data-measure=\"%1\" data-beat=\"1.5\" data-id=\"\" "
        "contenteditable=\"plaintext-only\"> Am7 </span></span></div>"
        "<div class=\"stafframe\"><span class=\"brkcell\"><svg class=\"staff\" viewBox=\"0 0 100 32.875\">"
        "<g class=\"beat\"><rect class=\"beatbox\"/><rect class=\"beathit\" data-measure=\"%1\" "
        "data-beat=\"0\"/></g>"
        "<g class=\"beat\"><rect class=\"beatbox\"/><rect class=\"beathit\" data-measure=\"%1\" "
        "data-beat=\"2\"/></g>"
        "<rect class=\"brk\" data-measure=\"%1\"/></svg>"
        "<span class=\"editmark\" data-kind=\"break\" data-measure=\"%1\">&#8629;</span></span></div>"
        "<div class=\"notes\"><span class=\"measure\"><span class=\"note\" data-kind=\"note\" "
        "data-measure=\"%1\" "
        "data-beat=\"0\" contenteditable=\"plaintext-only\"></span></span></div></div>"
        "<div class=\"system memo\"><span class=\"kind\">Notes</span><div class=\"pencil\" "
        "data-kind=\"notes\" "
        "contenteditable=\"plaintext-only\"></div></div>")
        .arg(measure);

QString click(const QString &selector)
{
    // The event bubbles, so handlers on the document also see it.
    return QStringLiteral(
               "document.querySelector('%1').dispatchEvent(new MouseEvent('click', {bubbles: true}))")
        .arg(selector);
}

TEST_F(ChartPageScriptTest, clicksSendRevertSeekAndBreak)
{
    load(beatMarkup, QStringLiteral("editable"));
    runner.run(click(QStringLiteral(".editmark")));
    runner.run(click(QStringLiteral(".beathit[data-beat=\"2\"]")));
    runner.run(click(QStringLiteral(".brk")));
    // A click on the chord row is expected to send nothing, since only three messages follow.
    runner.run(click(QStringLiteral(".chords")));
    const QJsonArray expected{
        QJsonObject{{"action", "revert"}, {"kind", "break"}, {"measure", measure}},
        QJsonObject{{"action", "seek"}, {"measure", measure}, {"beat", 2}},
        QJsonObject{{"action", "break"}, {"measure", measure}},
    };
    const QJsonArray messages = sent();
    EXPECT_EQ(messages, expected);
    ASSERT_EQ(messages.size(), 3);
    // `data-beat` is read as the string "2", yet the message has to carry a number.
    EXPECT_TRUE(messages[1].toObject()["beat"].isDouble());
}

// Focus and Enter need a focused window: ChartWebViewTest covers them through the real bridge.

TEST_F(ChartPageScriptTest, copyPasteAndUndoKeysOnlyOutsideTextFields)
{
    load(beatMarkup, QStringLiteral("editable"));
    // `dispatchEvent` returns false when a handler called `preventDefault`. Nothing has focus
    // after the load, so the key goes to the body.
    const QString key =
        QStringLiteral("(document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', "
                       "{key: '%1', ctrlKey: true, shiftKey: %2, bubbles: true, cancelable: true}))");
    EXPECT_FALSE(runner.run(key.arg("c", "false")).toBool()); // default prevented
    runner.run(key.arg("v", "false"));
    runner.run(key.arg("x", "false"));
    EXPECT_FALSE(runner.run(key.arg("z", "false")).toBool());
    runner.run(key.arg("Z", "true")); // Ctrl+Shift+Z is no undo
    // Ctrl+X and Ctrl+Shift+Z send nothing, so the list holds only copy, paste and undo.
    EXPECT_EQ(sent(), (QJsonArray{QJsonObject{{"action", "copy"}}, QJsonObject{{"action", "paste"}},
                                  QJsonObject{{"action", "undo"}}}));

    for (const char *letter : {"c", "z"}) {
        const QString inField =
            QStringLiteral("document.querySelector('.cell').dispatchEvent(new KeyboardEvent('keydown', "
                           "{key: '%1', ctrlKey: true, bubbles: true, cancelable: true}))")
                .arg(QLatin1String(letter));
        // Inside an editable cell the event is not cancelled and nothing is posted.
        EXPECT_TRUE(runner.run(inField).toBool()) << letter; // the field's own copy and undo apply
        EXPECT_EQ(sent(), QJsonArray()) << letter;
    }
}

TEST_F(ChartPageScriptTest, setLitMarksOneBeatAndClearsOnAMiss)
{
    load(beatMarkup, QStringLiteral("editable"));
    const QString lit = QStringLiteral(
        "[...document.querySelectorAll('.beat.lit')].map(g => g.querySelector('.beathit').dataset.beat)");
    runner.run(QStringLiteral("window.setLit('%1', 2)").arg(measure));
    EXPECT_EQ(runner.json(lit), QJsonArray{"2"});
    runner.run(QStringLiteral("window.setLit('%1', 0)").arg(measure));
    EXPECT_EQ(runner.json(lit), QJsonArray{"0"});
    runner.run(QStringLiteral("window.setLit('%1', 3)").arg(measure));
    // A beat with no hit target clears the marked beat and marks none.
    EXPECT_EQ(runner.json(lit), QJsonArray());
    // Neither an unknown id nor a known one sends a message.
    runner.run(QStringLiteral("window.reveal('00000000-0000-4000-8000-000000000000'); window.reveal('%1')")
                   .arg(measure));
    EXPECT_EQ(sent(), QJsonArray());
}

TEST_F(ChartPageScriptTest, withoutHandlerMessagesAreDropped)
{
    // Loaded without the recorder, so `window.webkit` is not defined. A click that posts must
    // still not throw.
    ASSERT_TRUE(runner.load(test::chartPage(QStringLiteral("editable"), beatMarkup)));
    EXPECT_TRUE(
        runner.run(QStringLiteral("try { %1; true } catch (e) { false }").arg(click(QStringLiteral(".brk"))))
            .toBool());
}

} // namespace
