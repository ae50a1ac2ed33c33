/*
 * Checks the HTML that ChartHTMLRenderer writes for laid-out charts: the page skeleton in editable
 * and sheet modes, escaping of user text, the header badge and memo, the footer, loading and
 * caching of font and logo assets, and the drawings of each beat (slash heads, stems, beams, ties,
 * rhythm figures, key and time signatures, barlines) together with the optional rows. Each test
 * lays out a chart with ChartA4Layout using tenPerCharacter widths, renders a page or a single
 * system, parses the markup into an Element tree and queries it by name, class or attribute.
 * Numbers are compared as text, so expected values must match the decimal form decimalText writes.
 */
#include "render/ChartHTMLRenderer.h"
#include "MarkupTree.h"
#include "SampleCharts.h"
#include "chart/BrizProject.h"
#include "core/NumberText.h"
#include "core/UuidText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;
using samples::annotation;
using samples::measure;
using Kind = ChartAnnotation::Kind;

namespace {

// The same A4 size as the layout tests.
const QSizeF a4(595.28, 841.89);
// Short fixed assets keep pages small; the page start check relies on the faces text opening with
// "@font-face".
const ChartHTMLRenderer::Assets fakeAssets{"@font-face{font-family:'Sora'}",
                                           "data:image/svg+xml;base64,PHN2Zy8+"};

double tenPerCharacter(const QString &text)
{
    return 10.0 * double(text.size());
}

// The default heading has no key, so the head has no accidentals.
ChartA4Layout layoutOf(std::vector<ChartMeasure> measures, const ChartA4Heading &heading = {})
{
    ChartDocument doc;
    doc.measures = std::move(measures);
    return ChartA4Layout::make(doc, heading, a4, tenPerCharacter);
}

// The page as an element tree: the doctype and the script's text are left out.
std::unique_ptr<Element> parsedPage(const QString &page)
{
    QString markup = page;
    markup.remove(QStringLiteral("<!DOCTYPE html>"));
    // The greedy .* with DotMatchesEverythingOption spans line breaks and empties everything from
    // the first <script> to the last </script>, so the script's contents play no part in the tree.
    markup.replace(QRegularExpression(QStringLiteral("<script>.*</script>"),
                                      QRegularExpression::DotMatchesEverythingOption),
                   QStringLiteral("<script></script>"));
    QString error;
    auto tree = parseMarkup(markup, &error);
    // A parse error fails the test, but the tree is still returned for the checks that follow.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return tree;
}

std::unique_ptr<Element> parsedSystem(const ChartA4Layout::System &system, bool editable,
                                      const ChartHTMLRenderer::SectionTitles &sections = {})
{
    QString error;
    auto tree = parseMarkup(ChartHTMLRenderer::system(system, editable, sections), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return tree;
}

const ChartA4Layout::System &firstSystem(const ChartA4Layout &layout)
{
    return layout.pages.at(0).systems.at(0);
}

// Beat groups of the n-th measure drawing of a system (the head drawing is not counted).
std::vector<const Element *> beatGroups(const Element &system, std::size_t measureIndex)
{
    // The head drawing is the first "staff" element, so measure n is drawing n + 1; at() throws if
    // the measure is missing.
    const auto drawings = system.byClass("staff");
    return drawings.at(measureIndex + 1)->byClass("beat");
}

QStringList cellTexts(const std::vector<const Element *> &cells, const QString &attribute)
{
    QStringList out;
    for (const Element *cell : cells)
        out << cell->attr(attribute);
    return out;
}

} // namespace

TEST(ChartHTMLRenderer, pageSkeletonInBothModes)
{
    ChartA4Heading heading;
    heading.title = "Song";
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "sheet");
        const QString page =
            ChartHTMLRenderer::page(layoutOf({measure(1, {{0, "C"}})}, heading), editable, {}, fakeAssets);
        // The page opens with the charset and then the style, whose first text is the faces.
        EXPECT_TRUE(page.startsWith("<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><style>@font-face"));
        EXPECT_TRUE(ChartHTMLRenderer::styleSheet().startsWith("*{box-sizing:border-box;margin:0}"));
        EXPECT_TRUE(page.contains(ChartHTMLRenderer::styleSheet()));
        EXPECT_TRUE(page.contains("<script>" + ChartHTMLRenderer::pageScript() + "</script></body></html>"));
        const auto tree = parsedPage(page);
        const auto bodies = tree->byName("body");
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0]->attr("class"), editable ? "editable" : "sheet");
        const auto top = bodies[0]->childElements();
        // The body holds the first sheet, the template for later sheets and the script, in that
        // order.
        ASSERT_EQ(top.size(), 3u);
        EXPECT_EQ(top[0]->name, "section");
        EXPECT_EQ(top[1]->attr("id"), "sheet-tpl");
        EXPECT_EQ(top[2]->name, "script");
        const auto sheet = top[0]->childElements();
        ASSERT_EQ(sheet.size(), 3u);
        EXPECT_TRUE(sheet[0]->hasClass("header"));
        EXPECT_TRUE(sheet[1]->hasClass("systems"));
        EXPECT_TRUE(sheet[2]->hasClass("footer"));
        // The template's sheet has a running header, an empty systems box and a footer.
        const auto tpl = top[1]->childElements().at(0)->childElements();
        ASSERT_EQ(tpl.size(), 3u);
        EXPECT_TRUE(tpl[0]->hasClass("running"));
        EXPECT_TRUE(tpl[1]->hasClass("systems") && tpl[1]->children.empty());
        EXPECT_TRUE(tpl[2]->hasClass("footer"));
        // Some element carries contenteditable exactly when the page is editable.
        EXPECT_EQ(tree->all([](const Element &e) { return e.has("contenteditable"); }).empty(), !editable);
    }
}

TEST(ChartHTMLRenderer, userTextIsEscapedInHeaderAndRunningHeader)
{
    ChartA4Heading heading;
    // The title mixes &, < >, an entity already written out, double quotes and an apostrophe.
    heading.title = "A & <B> &amp; \"q\" it's";
    heading.kind = "<i>Kind</i>";
    heading.key = "Bb<";
    const QString page = ChartHTMLRenderer::page(layoutOf({}, heading), true, {}, fakeAssets);
    // Escaping happens once ("&amp;" becomes "&amp;amp;") and leaves the apostrophe as it is; the
    // title appears in the header and the running header.
    EXPECT_EQ(page.count("A &amp; &lt;B&gt; &amp;amp; &quot;q&quot; it's"), 2); // header and running header
    const auto tree = parsedPage(page);
    EXPECT_EQ(tree->byAttr("data-kind", "title").at(0)->text, heading.title);
    EXPECT_EQ(tree->byClass("running").at(0)->text, heading.title);
    EXPECT_EQ(tree->byAttr("data-kind", "kind").at(0)->text, heading.kind);
    EXPECT_EQ(tree->byAttr("data-kind", "key").at(0)->text, heading.key);
    // The kind's <i> stays text and never becomes an element.
    EXPECT_TRUE(tree->byName("i").empty());
    EXPECT_EQ(ChartHTMLRenderer::escaped("&<>\"'"), "&amp;&lt;&gt;&quot;'");
}

TEST(ChartHTMLRenderer, badgeAndMemoFollowTheHeading)
{
    struct Case {
        const char *label;
        QString key, bpm, notes;
        bool editable;
        int badges;
        QStringList badgeKinds;
        bool memo;
    };
    // A badge appears when key or bpm is set and always holds a key cell then a bpm cell, one of
    // them possibly empty; an editable page always has a memo, a sheet only when there are notes.
    const std::vector<Case> cases = {
        {"nothing, editable", "", "", "", true, 0, {}, true},
        {"nothing, sheet", "", "", "", false, 0, {}, false},
        {"key only", "F#m", "", "", false, 1, {"key", "bpm"}, false},
        {"bpm only", "", "96", "", true, 1, {"key", "bpm"}, true},
        {"notes in sheet mode", "C", "120", "Capo 2", false, 1, {"key", "bpm"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ChartA4Heading heading;
        heading.key = c.key;
        heading.bpm = c.bpm;
        heading.notes = c.notes;
        const auto tree =
            parsedPage(ChartHTMLRenderer::page(layoutOf({}, heading), c.editable, {}, fakeAssets));
        const auto badges = tree->byClass("badge");
        ASSERT_EQ(int(badges.size()), c.badges);
        if (!badges.empty()) {
            EXPECT_EQ(cellTexts(badges[0]->childElements(), "data-kind"), c.badgeKinds);
            EXPECT_EQ(badges[0]->childElements()[0]->text, c.key);
            EXPECT_EQ(badges[0]->childElements()[1]->text, c.bpm);
        }
        const auto memos = tree->byClass("memo");
        ASSERT_EQ(memos.size(), c.memo ? 1u : 0u);
        if (c.memo) {
            EXPECT_TRUE(memos[0]->hasClass("system"));
            const auto pencil = memos[0]->byAttr("data-kind", "notes");
            ASSERT_EQ(pencil.size(), 1u);
            EXPECT_EQ(pencil[0]->text, c.notes);
            EXPECT_EQ(pencil[0]->has("contenteditable"), c.editable);
            // The memo is the last child of the first sheet's systems box.
            EXPECT_EQ(tree->byClass("systems").at(0)->childElements().back(), memos[0]);
        }
    }
}

TEST(ChartHTMLRenderer, footerKeepsItsOrderWithAndWithoutLogo)
{
    // The footer always has three parts; without a logo an empty span keeps the page number
    // second.
    for (const bool withLogo : {true, false}) {
        SCOPED_TRACE(withLogo ? "logo" : "no logo");
        ChartHTMLRenderer::Assets assets = fakeAssets;
        if (!withLogo)
            assets.logoDataURL.clear();
        const auto tree = parsedPage(ChartHTMLRenderer::page(layoutOf({}), false, {}, assets));
        const auto footers = tree->byClass("footer");
        // The first sheet's footer and the template's.
        ASSERT_EQ(footers.size(), 2u); // the first sheet and the template
        const auto parts = footers[0]->childElements();
        ASSERT_EQ(parts.size(), 3u);
        if (withLogo) {
            EXPECT_EQ(parts[0]->name, "img");
            EXPECT_EQ(parts[0]->attr("src"), fakeAssets.logoDataURL);
            EXPECT_EQ(parts[0]->attr("alt"), "brisola");
        } else {
            EXPECT_EQ(parts[0]->name, "span");
            EXPECT_TRUE(parts[0]->children.empty() && parts[0]->text.isEmpty());
        }
        EXPECT_EQ(parts[1]->attr("class"), "num");
        EXPECT_FALSE(parts[2]->text.isEmpty());
    }
}

TEST(ChartHTMLRenderer, assetsLeaveOutMissingFilesAndAreKeptForTheProcess)
{
    QTemporaryDir dir;
    auto put = [&](const QString &name, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(dir.path() + "/" + name).absolutePath());
        QFile file(dir.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("BRAND/Sora/static/Sora-Light.ttf", "light");
    put("BRAND/Sora/static/Sora-Bold.ttf", "bold");
    put("BRAND/brisola-full-light.svg", "not a drawing");
    const ResourceLocator locator({dir.path()});

    // The Light and Bold files become faces of weight 300 and 700 in that order; the missing music
    // font is left out.
    const auto loaded = ChartHTMLRenderer::loadAssets(locator);
    EXPECT_EQ(loaded.faces,
              "@font-face{font-family:'Sora';font-weight:300;src:url(data:font/ttf;base64,bGlnaHQ=) "
              "format('truetype')}"
              "@font-face{font-family:'Sora';font-weight:700;src:url(data:font/ttf;base64,Ym9sZA==) "
              "format('truetype')}");
    // The logo file exists but is not a drawing, so no logo URL is made.
    EXPECT_TRUE(loaded.logoDataURL.isEmpty()); // unreadable drawing

    // The process keeps one set of assets; resetAssets fills it from this locator.
    ChartHTMLRenderer::resetAssets(locator);
    EXPECT_EQ(ChartHTMLRenderer::assets().faces.count("@font-face"), 2);
    put("MUSIC_FONTS/leland/Leland.otf", "music");
    put("BRAND/brisola-full-light.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='1'/>");
    // Files added afterwards change nothing until assets are loaded again: the earlier omissions
    // stay in the kept set.
    EXPECT_EQ(ChartHTMLRenderer::assets().faces.count("@font-face"), 2); // kept, omissions included
    EXPECT_TRUE(ChartHTMLRenderer::assets().logoDataURL.isEmpty());
    // A fresh load sees the music font as an OpenType face of weight 400 and the now valid logo.
    const auto fresh = ChartHTMLRenderer::loadAssets(locator);
    EXPECT_TRUE(
        fresh.faces.endsWith("font-weight:400;src:url(data:font/otf;base64,bXVzaWM=) format('opentype')}"));
    EXPECT_TRUE(fresh.logoDataURL.startsWith("data:image/svg+xml;base64,"));
    // Resets the kept assets after the checks that filled them from this temporary folder.
    ChartHTMLRenderer::resetAssets();
}

TEST(ChartHTMLRenderer, quarterChordsFillTheBeats)
{
    // Two measures of span 1 each; the first has chords on beats 0 and 2.
    const auto layout = layoutOf({measure(1, {{0, "C"}, {2, "G7"}}), measure(2, {})});
    const auto &system = firstSystem(layout);
    const auto tree = parsedSystem(system, true);

    const auto rows = tree->childElements().at(0)->childElements();
    ASSERT_EQ(rows.size(), 3u); // chords, staff and the empty notes row of editable mode
    EXPECT_TRUE(rows[0]->hasClass("chords"));
    EXPECT_TRUE(rows[1]->hasClass("stafframe"));
    EXPECT_EQ(rows[2]->attr("class"), "notes empty");
    // Every row uses the same columns: the head's width in pixels, then one 1fr per unit of span.
    const QString columns = QString::fromStdString(decimalText(system.head.width())) + "px 1fr 1fr";
    for (const Element *row : rows)
        EXPECT_EQ(row->attr("style"), "grid-template-columns:" + columns);

    const auto measures = rows[0]->childElements();
    ASSERT_EQ(measures.size(), 3u); // the empty head span, then one per measure
    // Four beats of two eighth columns each: 8 columns, so a quarter cell spans 2.
    EXPECT_EQ(measures[1]->attr("style"), "grid-template-columns:repeat(8,1fr)");
    const auto cells = measures[1]->childElements();
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cellTexts(cells, "style"), QStringList(4, "grid-column:span 2"));
    // Every beat gets a cell, with or without a chord; an empty cell has no id.
    EXPECT_EQ(cellTexts(cells, "data-beat"), QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(cells[0]->text, "C");
    EXPECT_EQ(cells[1]->text, "");
    EXPECT_EQ(cells[1]->attr("data-id"), "");
    EXPECT_EQ(cells[2]->attr("data-id"), uuidText(system.measureSlots[0].measure.chords[1].id));
    EXPECT_EQ(cells[0]->attr("data-measure"), uuidText(system.measureSlots[0].measure.id));

    // A quarter beat draws one slash head, no tie path and one hit area carrying its beat number.
    const auto beats = beatGroups(*tree, 0);
    ASSERT_EQ(beats.size(), 4u);
    for (const Element *beat : beats) {
        EXPECT_EQ(beat->byName("polygon").size(), 1u);
        EXPECT_TRUE(beat->byName("path").empty());
        EXPECT_EQ(beat->byClass("beathit").size(), 1u);
    }
    EXPECT_EQ(beats[2]->byClass("beathit")[0]->attr("data-beat"), "2");
}

TEST(ChartHTMLRenderer, offbeatChordDrawsEighthsWithTies)
{
    struct Case {
        const char *label;
        std::vector<std::pair<double, QString>> chords;
        int ties; // tie shapes in beat 1
    };
    // A chord at 1.5 splits beat 1 into two eighth cells. A held C tied into the first eighth and
    // the pushed F tied on into the empty beat 2 give two ties; the same F on 1 and 1.5 ties once
    // inside the beat and not onward, because beat 2 has a chord; different chords give none.
    const std::vector<Case> cases = {
        {"push into beat 1: tie in and tie out", {{0, "C"}, {1.5, "F"}}, 2},
        {"same symbol on 1 and 1.5: tie within, next beat has a chord", {{1, "F"}, {1.5, "F"}, {2, "G"}}, 1},
        {"different symbols on 1 and 1.5: no tie", {{1, "F"}, {1.5, "G"}, {2, "G"}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto layout = layoutOf({measure(1, c.chords)});
        const auto tree = parsedSystem(firstSystem(layout), false);
        const auto cells = tree->byClass("chords").at(0)->childElements().at(1)->childElements();
        ASSERT_EQ(cells.size(), 5u);
        EXPECT_EQ(cellTexts(cells, "data-beat"), QStringList({"0", "1", "1.5", "2", "3"}));
        EXPECT_EQ(cells[1]->attr("style"), "grid-column:span 1");
        EXPECT_EQ(cells[2]->attr("style"), "grid-column:span 1");
        const auto beats = beatGroups(*tree, 0);
        ASSERT_EQ(beats.size(), 4u);
        EXPECT_EQ(beats[1]->byName("polygon").size(), 2u);
        // Two stems plus one beam besides the beat box and hit area.
        EXPECT_EQ(beats[1]->byName("rect").size(), 5u);
        EXPECT_EQ(int(beats[1]->byClass("tie").size()), c.ties);
    }

    // The first tie of the push starts at beat 0's head and ends at the first eighth.
    const auto layout = layoutOf({measure(1, {{0, "C"}, {1.5, "F"}})});
    const auto tree = parsedSystem(firstSystem(layout), false);
    const double bw = firstSystem(layout).measureSlots[0].staff.width() / 4;
    // The path of the first tie, split on spaces into 14 tokens.
    const auto tie = beatGroups(*tree, 0)[1]->byClass("tie")[0]->attr("d").split(' ');
    ASSERT_EQ(tie.size(), 14);
    // x from beat 0's head at half a beat, to the first eighth's head at 1.25 beats, each moved by
    // 4.53075 and trimmed 1.2 inward.
    EXPECT_DOUBLE_EQ(tie[1].toDouble(), 0.5 * bw + 4.53075 + 1.2);
    EXPECT_DOUBLE_EQ(tie[6].toDouble(), 1.25 * bw + 4.53075 - 1.2);
    EXPECT_EQ(tie[2], "6.75");
    EXPECT_EQ(tie[5], "2.0");
    EXPECT_EQ(tie[13], "Z");
}

TEST(ChartHTMLRenderer, offBeatWindowAndFirstChordWins)
{
    // 0.25 lands on beat 0 and both 0.75 and 0.8 on 0.5, where the first listed, B, is kept; 4.5
    // and -1 lie outside the 4/4 measure and are dropped.
    const auto layout =
        layoutOf({measure(1, {{0.25, "A"}, {0.75, "B"}, {0.8, "X"}, {4.5, "late"}, {-1, "early"}})});
    const auto tree = parsedSystem(firstSystem(layout), true);
    const auto cells = tree->byClass("chords").at(0)->childElements().at(1)->childElements();
    QStringList texts;
    for (const Element *cell : cells)
        texts << cell->attr("data-beat") + "=" + cell->text;
    EXPECT_EQ(texts, QStringList({"0=A", "0.5=B", "1=", "2=", "3="}));
    // The chord at 0.5 splits beat 0 into two heads.
    EXPECT_EQ(beatGroups(*tree, 0)[0]->byName("polygon").size(), 2u);
}

TEST(ChartHTMLRenderer, rhythmFigures)
{
    ChartMeasure m = measure(1, {}, 2);
    // A 2/4 measure with a rest and a triplet, then a 3/4 measure with only two rhythm entries.
    m.rhythm = std::vector<ChartBeatRhythm>{ChartBeatRhythm::rest, ChartBeatRhythm::triplet};
    ChartMeasure n = measure(2, {}, 3);
    n.rhythm = std::vector<ChartBeatRhythm>{ChartBeatRhythm::sixteenths, ChartBeatRhythm::dottedEighth};
    const auto layout = layoutOf({m, n});
    const auto tree = parsedSystem(firstSystem(layout), false);

    const auto first = beatGroups(*tree, 0);
    ASSERT_EQ(first.size(), 2u);
    // A rest draws no slash head, only one glyph; a triplet draws three heads and the figure 3.
    EXPECT_TRUE(first[0]->byName("polygon").empty());
    ASSERT_EQ(first[0]->byClass("glyph").size(), 1u);
    EXPECT_EQ(first[0]->byClass("glyph")[0]->text, QString(QChar(0xE4E5)));
    EXPECT_EQ(first[1]->byName("polygon").size(), 3u);
    ASSERT_EQ(first[1]->byClass("tuplet").size(), 1u);
    EXPECT_EQ(first[1]->byClass("tuplet")[0]->text, "3");

    const auto second = beatGroups(*tree, 1);
    ASSERT_EQ(second.size(), 3u); // the rhythm is shorter than the beats: beat 2 falls back to a quarter
    // Rects without a class attribute are the stems and beams.
    auto plainRects = [](const Element *beat) {
        return beat->all([](const Element &e) { return e.name == "rect" && !e.has("class"); });
    };
    const auto sixteenth = plainRects(second[0]);
    ASSERT_EQ(sixteenth.size(), 6u); // four stems, two beams
    EXPECT_EQ(sixteenth[4]->attr("y"), "28.5125");
    EXPECT_EQ(sixteenth[5]->attr("y"), "25.05");
    // The beam runs from the first sixteenth's stem to the last, 0.75 of a beat apart, plus one
    // stem width of 0.4725.
    const double beamWidth = sixteenth[4]->attr("width").toDouble();
    // The change from 2/4 to 3/4 puts the time signature before the beats.
    const double bw = (firstSystem(layout).measureSlots[1].staff.width() - ChartA4Layout::meterWidth) / 3;
    EXPECT_NEAR(beamWidth, 0.75 * bw + 0.4725, 1e-9);
    const auto dotted = plainRects(second[1]);
    ASSERT_EQ(dotted.size(), 4u); // two stems, full beam, short beam
    // A dotted eighth has a full beam and a short one 0.32 of its length.
    EXPECT_EQ(dotted[3]->attr("y"), "24.8");
    EXPECT_NEAR(dotted[3]->attr("width").toDouble(), 0.32 * dotted[2]->attr("width").toDouble(), 1e-9);
    // The third beat has no rhythm entry and draws one quarter head.
    EXPECT_EQ(second[2]->byName("polygon").size(), 1u);
}

TEST(ChartHTMLRenderer, headWithKeySignatureAndMeter)
{
    ChartA4Heading heading;
    heading.key = "Eb";
    const auto layout = layoutOf({measure(1, {}, 12, 8)}, heading);
    const auto tree = parsedSystem(firstSystem(layout), false);
    const auto head = tree->byClass("staff").at(0);
    const auto glyphs = head->byClass("glyph");
    // One glyph for the clef, three for Eb's accidentals and two for the 12/8 meter.
    ASSERT_EQ(glyphs.size(), 1u + 3u + 2u);
    EXPECT_EQ(glyphs[0]->text, QString(QChar(0xE050)));
    const QStringList xs = {glyphs[1]->attr("x"), glyphs[2]->attr("x"), glyphs[3]->attr("x")};
    const QStringList ys = {glyphs[1]->attr("y"), glyphs[2]->attr("y"), glyphs[3]->attr("y")};
    // Accidentals start at 22 and step 5.25, as the layout counts the head.
    EXPECT_EQ(xs, QStringList({"22.0", "27.25", "32.5"}));
    EXPECT_EQ(ys, QStringList({"12.5", "4.625", "15.125"}));
    EXPECT_EQ(glyphs[1]->text, QString(QChar(0xE260)));
    // The meter is centred at 43.75, and the 12 is written as one text of two digits.
    EXPECT_EQ(glyphs[4]->attr("x"), "43.75");
    EXPECT_EQ(glyphs[4]->attr("text-anchor"), "middle");
    EXPECT_EQ(glyphs[4]->text, QString(QChar(0xE081)) + QChar(0xE082));
    EXPECT_EQ(glyphs[5]->text, QString(QChar(0xE088)));
    // The head's viewBox is exactly the head width 53.75 wide.
    EXPECT_EQ(head->attr("viewBox"),
              "0 0 " + QString::fromStdString(decimalText(22 + 3 * 5.25 + 16)) + " 32.875");
    // A 12/8 measure draws twelve beats.
    EXPECT_EQ(beatGroups(*tree, 0).size(), 12u);
}

TEST(ChartHTMLRenderer, aMeterChangeInsideALineIsDrawnOnItsMeasure)
{
    // 4/4 3/4 4/4 in one line: the 3/4 bar and the return to 4/4 start with their time signature,
    // and their beats, chords and lyrics share what is left after it.
    const auto layout = layoutOf({measure(1, {{0, "C"}}), measure(2, {{0, "F"}}, 3), measure(3, {{0, "G"}})});
    const auto &line = firstSystem(layout);
    ASSERT_EQ(line.measureSlots.size(), 3u);
    const auto tree = parsedSystem(line, false);
    const auto drawings = tree->byClass("staff");
    // Digit glyphs of one measure drawing; measure 0 is drawing 1.
    auto meterOf = [&](std::size_t measure) {
        QStringList digits;
        for (const Element *glyph : drawings.at(measure + 1)->byClass("glyph"))
            digits << glyph->text;
        return digits;
    };
    EXPECT_TRUE(meterOf(0).isEmpty());
    EXPECT_EQ(meterOf(1), QStringList({QString(QChar(0xE083)), QString(QChar(0xE084))}));
    EXPECT_EQ(meterOf(2), QStringList({QString(QChar(0xE084)), QString(QChar(0xE084))}));
    // The first digit of the 3/4 meter is centred at 8, half the 16 points it takes.
    EXPECT_EQ(drawings.at(2)->byClass("glyph").at(0)->attr("x"), "8.0");

    const double width = line.measureSlots[1].staff.width();
    const auto beats = beatGroups(*tree, 1);
    ASSERT_EQ(beats.size(), 3u);
    // Beats of the 3/4 bar share the width left after the meter, starting at 16.
    const double beatWidth = (width - 16) / 3;
    EXPECT_NEAR(beats[0]->byClass("beathit").at(0)->attr("x").toDouble(), 16, 1e-9);
    EXPECT_NEAR(beats[2]->byClass("beathit").at(0)->attr("x").toDouble(), 16 + 2 * beatWidth, 1e-9);

    const auto chordMeasures = tree->byClass("chords").at(0)->byClass("measure");
    EXPECT_EQ(chordMeasures.at(0)->attr("style"), "grid-template-columns:repeat(8,1fr)");
    // A measure with a meter gets a 16 point column first, then two columns for each of its three
    // beats.
    EXPECT_EQ(chordMeasures.at(1)->attr("style"), "grid-template-columns:16.0px repeat(6,1fr)");
    // The time signature's column is empty; the first chord cell follows it.
    EXPECT_TRUE(chordMeasures.at(1)->childElements().at(0)->attr("class").isEmpty());
    EXPECT_EQ(chordMeasures.at(1)->byClass("cell").at(0)->text, "F");
}

TEST(ChartHTMLRenderer, barlinesAndLineBreakMark)
{
    ChartMeasure broken = measure(1, {});
    broken.breakAfter = true;
    const auto layout = layoutOf({broken, measure(2, {})});
    ASSERT_EQ(layout.pages[0].systems.size(), 2u);
    for (const bool editable : {true, false}) {
        const auto first = parsedSystem(layout.pages[0].systems[0], editable);
        // In both modes a system ending in a line break carries the break mark and one break cell.
        const auto marks = first->byClass("editmark");
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0]->attr("data-kind"), "break");
        EXPECT_EQ(marks[0]->text, QString(QChar(0x21B5)));
        EXPECT_EQ(first->byClass("brkcell").size(), 1u);
    }
    // Barlines are the rects 21.75 tall, read left to right in the measure's drawing.
    auto bars = [](const Element &system) {
        const auto drawing = system.byClass("staff").at(1);
        QStringList out;
        for (const Element *rect : drawing->childElements()) {
            if (rect->name == "rect" && rect->attr("height") == "21.75")
                out << rect->attr("width");
        }
        return out;
    };
    EXPECT_EQ(bars(*parsedSystem(layout.pages[0].systems[0], false)), QStringList({"0.75"}));
    // Measure 2 is the last measure, so a 3.0 wide bar follows the 0.75 one.
    EXPECT_EQ(bars(*parsedSystem(layout.pages[0].systems[1], false)), QStringList({"0.75", "3.0"}));
}

TEST(ChartHTMLRenderer, optionalRowsAndCells)
{
    ChartMeasure a = measure(1, {{0, "C"}});
    a.annotations.push_back(annotation(Kind::rehearsalMark, 0, "intro <1>"));
    a.annotations.push_back(annotation(Kind::smallText, 2.5, "sing"));
    ChartMeasure b = measure(2, {});
    b.annotations.push_back(annotation(Kind::expression, 0, "soft"));
    b.annotations.push_back(annotation(Kind::expression, 0, "& slow"));
    const auto layout = layoutOf({a, b, measure(3, {})});
    const auto &system = firstSystem(layout);
    // The second title names an id that is not in the layout and must not be drawn.
    const ChartHTMLRenderer::SectionTitles sections{{a.id, "Verse & Chorus"}, {newUuid(), "Elsewhere"}};

    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "sheet");
        const auto tree = parsedSystem(system, editable, sections);
        QStringList rows;
        for (const Element *row : tree->childElements().at(0)->childElements())
            rows << row->attr("class");
        // Row order: sections, marks, chords, staff, lyrics, notes.
        EXPECT_EQ(rows, QStringList({"secs", "marks", "chords", "stafframe", "lyrics", "notes"}));
        const auto secs = tree->byClass("sec");
        ASSERT_EQ(secs.size(), 1u);
        EXPECT_EQ(secs[0]->text, "Verse & Chorus");
        EXPECT_EQ(tree->byClass("secs")[0]->childElements()[1]->attr("data-anchor"), uuidText(a.id));
        const auto markBoxes = tree->byClass("mark");
        // An editable page has a mark box on each of the three measures, a sheet only on the one
        // with text.
        ASSERT_EQ(markBoxes.size(), editable ? 3u : 1u); // empty boxes only where they can be typed into
        // The rehearsal mark is shown in capitals, and its escaped < > come back as text.
        EXPECT_EQ(markBoxes[0]->text, "INTRO <1>");
        EXPECT_EQ(markBoxes[0]->attr("data-beat"), "0");
        const auto lyrics = tree->byAttr("data-kind", "lyric");
        // A lyric cell for each beat of each measure, 3 x 4 = 12, in both modes; the text at 2.5
        // is in beat 2's cell.
        ASSERT_EQ(lyrics.size(), 12u);
        EXPECT_EQ(lyrics[2]->text, "sing");
        EXPECT_EQ(lyrics[2]->attr("data-beat"), "2");
        const auto notes = tree->byAttr("data-kind", "note");
        ASSERT_EQ(notes.size(), 3u);
        // Two expressions on one measure join with a line break into one note cell, which carries
        // no id.
        EXPECT_EQ(notes[1]->text, "soft\n& slow");
        EXPECT_FALSE(notes[1]->has("data-id"));
    }
    // Without expressions a sheet has no notes row, while an editable page keeps an empty one with
    // a cell per measure.
    const auto plain = parsedSystem(layoutOf({measure(1, {})}).pages[0].systems[0], false);
    EXPECT_TRUE(plain->byClass("notes").empty());
    const auto editableTree =
        parsedSystem(layoutOf({measure(1, {}), measure(2, {})}).pages[0].systems[0], true);
    ASSERT_EQ(editableTree->byClass("notes").size(), 1u);
    EXPECT_EQ(editableTree->byClass("notes")[0]->attr("class"), "notes empty");
    EXPECT_EQ(editableTree->byClass("note").size(), 2u);
}

TEST(ChartHTMLRenderer, documentValuesAreClamped)
{
    // A numerator of 1,000,000,000 over 0, and a second measure of -5 over -1.
    ChartMeasure huge = measure(1, {{0, "C"}}, 1'000'000'000, 0);
    huge.span = 1'000'000;
    ChartMeasure none = measure(2, {}, -5, -1);
    ChartA4Layout::System system =
        ChartA4Layout::system({huge, none}, 100, 42, 511.28, std::nullopt, true, 40);
    // Sets the span after layout so the renderer meets the huge value itself.
    system.measureSlots[0].measure.span = 1'000'000; // as if laid out elsewhere
    const auto tree = parsedSystem(system, false);
    // Beats are capped at maxBeats, and a numerator below 1 draws one beat.
    EXPECT_EQ(beatGroups(*tree, 0).size(), std::size_t(ChartHTMLRenderer::maxBeats));
    EXPECT_EQ(beatGroups(*tree, 1).size(), 1u);
    const auto chords = tree->byClass("chords")[0];
    // The span is drawn as at most 8 units.
    EXPECT_TRUE(chords->attr("style").endsWith("px 8fr 1fr"));
    const auto headGlyphs = tree->byClass("staff").at(0)->byClass("glyph");
    // The head here shows a clef, seven accidentals and two meter texts.
    EXPECT_EQ(headGlyphs.size(), 1u + 7u + 2u);
    EXPECT_EQ(headGlyphs[8]->text, QString(QChar(0xE081)) + QString(9, QChar(0xE080))); // 1000000000
    EXPECT_EQ(headGlyphs[9]->text, QString(QChar(0xE081))); // a denominator below 1 is written as 1
}

TEST(ChartHTMLRenderer, sampleChartPageIsWellFormed)
{
    const ChartDocument doc = samples::songChart();
    const auto layout = ChartA4Layout::make(doc, ChartA4Heading(doc, BrizProject()), a4, tenPerCharacter);
    for (const bool editable : {true, false}) {
        const auto tree =
            parsedPage(ChartHTMLRenderer::page(layout, editable, doc.sectionTitles(), fakeAssets));
        // The sample chart has three section titles.
        EXPECT_EQ(tree->byClass("sec").size(), 3u);
        std::size_t systems = 0;
        for (const auto &page : layout.pages)
            systems += page.systems.size();
        // The first sheet's systems box holds every system of every page, plus the memo.
        EXPECT_EQ(tree->byClass("systems").at(0)->childElements().size(), systems + 1); // and the memo
    }
}

TEST(ChartHTMLRenderer, slashHeadsStemsAndBeamsUseTheDrawingOffsets)
{
    // One 4/4 measure 100 points wide (head 22 without a meter), so beats are 25 wide. The slash
    // corners, stems and beams sit at fixed offsets from the head; adding the half width and the
    // lean one after the other writes other numbers (15.718250000000001 for 15.71825).
    ChartMeasure m = measure(1, {{0, "C"}, {1.5, "F"}});
    m.rhythm = std::vector<ChartBeatRhythm>{ChartBeatRhythm::quarter, ChartBeatRhythm::quarter,
                                            ChartBeatRhythm::sixteenths, ChartBeatRhythm::triplet};
    // The head is 22 points with no meter, so 122 leaves a 100 point staff and 25 point beats.
    const auto system = ChartA4Layout::system({m}, 100, 42, 122, std::nullopt, false, 0);
    ASSERT_DOUBLE_EQ(system.measureSlots[0].staff.width(), 100);
    const auto tree = parsedSystem(system, false);
    auto text = [](double value) { return QString::fromStdString(decimalText(value)); };

    // Head positions within each beat: a quarter at 1/2, eighths at 1/4 and 3/4, sixteenths at
    // eighths of the beat, and a triplet at 1/6, 1/2 and 5/6.
    const std::vector<std::vector<double>> fractions = {
        {0.5}, {0.25, 0.75}, {0.125, 0.375, 0.625, 0.875}, {1.0 / 6.0, 0.5, 5.0 / 6.0}};
    const auto beats = beatGroups(*tree, 0);
    ASSERT_EQ(beats.size(), fractions.size());
    for (std::size_t b = 0; b < fractions.size(); ++b) {
        SCOPED_TRACE(b);
        std::vector<double> heads;
        for (const double f : fractions[b])
            heads.push_back(double(b) * 25 + f * 25);
        const auto polygons = beats[b]->byName("polygon");
        const auto stems =
            beats[b]->all([](const Element &e) { return e.name == "rect" && e.attr("height") == "13.125"; });
        ASSERT_EQ(polygons.size(), heads.size());
        ASSERT_EQ(stems.size(), heads.size());
        for (std::size_t i = 0; i < heads.size(); ++i) {
            const double h = heads[i];
            // Corners of the slash at h - 5.84325 and h + 3.21825 on the lower and upper lines,
            // and h + 5.84325 and h - 3.21825; for h 12.5 this gives 6.65675 and 15.71825.
            const QString points = text(h - 5.84325) + ",17.75 " + text(h + 3.21825) + ",7.25 " +
                                   text(h + 5.84325) + ",7.25 " + text(h - 3.21825) + ",17.75";
            EXPECT_EQ(polygons[i]->attr("points").toStdString(), points.toStdString());
            // The stem stands at the slash's lower left corner.
            EXPECT_EQ(stems[i]->attr("x").toStdString(), text(h - 5.84325).toStdString());
        }
        if (heads.size() > 1) {
            const double t = heads.front() - 5.84325;
            // A beam runs from the first stem's x to the last stem's x plus one stem width of
            // 0.4725.
            const double o = heads.back() - 5.84325 + 0.4725;
            const auto beams = beats[b]->all(
                [](const Element &e) { return e.name == "rect" && e.attr("height") == "2.3625"; });
            ASSERT_FALSE(beams.empty());
            EXPECT_EQ(beams[0]->attr("x").toStdString(), text(t).toStdString());
            EXPECT_EQ(beams[0]->attr("width").toStdString(), text(o - t).toStdString());
        }
    }
    // Known values in the drawing's own terms: the quarter on beat 0 (h 12.5).
    EXPECT_EQ(beats[0]->byName("polygon")[0]->attr("points").toStdString(),
              "6.65675,17.75 15.71825,7.25 18.34325,7.25 9.28175,17.75");
}

TEST(ChartHTMLRenderer, everyRowWithTheColumnTemplateIsAGrid)
{
    // The display a class gets from the top-level rules that name it alone in a selector list.
    auto displayOf = [](const QString &className) {
        QString display;
        // Only rules before the first @media count; they are split on '}', and the selectors on
        // ','.
        const QString css = ChartHTMLRenderer::styleSheet().section(QStringLiteral("@media"), 0, 0);
        for (const QString &rule : css.split('}', Qt::SkipEmptyParts)) {
            const QStringList parts = rule.split('{');
            // A rule counts only when ".class" stands alone as one of its selectors, so compound
            // selectors are ignored.
            if (parts.size() != 2 || !parts[0].trimmed().split(',').contains("." + className))
                continue;
            for (const QString &declaration : parts[1].split(';')) {
                // The last display declaration found wins.
                if (declaration.trimmed().startsWith("display:"))
                    display = declaration.trimmed().mid(8);
            }
        }
        return display;
    };
    ChartMeasure a = measure(1, {{0, "C"}});
    a.annotations.push_back(annotation(Kind::rehearsalMark, 0, "A"));
    a.annotations.push_back(annotation(Kind::smallText, 0, "la"));
    a.annotations.push_back(annotation(Kind::expression, 0, "soft"));
    const ChartMeasure b = measure(2, {{0, "G"}});
    const auto layout = layoutOf({a, b});
    // A section that starts on the second measure of the line stands over that measure.
    const auto tree = parsedSystem(firstSystem(layout), true, {{b.id, "Chorus"}});
    // Six rows: sections, marks, chords, staff, lyrics and notes.
    const auto rows = tree->childElements().at(0)->childElements();
    ASSERT_EQ(rows.size(), 6u);
    for (const Element *row : rows) {
        SCOPED_TRACE(row->attr("class").toStdString());
        ASSERT_TRUE(row->attr("style").startsWith("grid-template-columns:"));
        // Each row sets grid-template-columns, so the first class of each must be given
        // display:grid in the style sheet.
        EXPECT_EQ(displayOf(row->attr("class").split(' ').at(0)).toStdString(), "grid");
    }
}
