/*
 * Tests the chart model without files. It covers how setRhythm edits a measure's per-beat figures,
 * which measures are visible, how section titles are keyed, and what equality compares. It also
 * covers the defaults of a new document and the mapping between enumeration cases and their names.
 * The bar helper builds a measure with a chosen numerator and an optional rhythm.
 */
#include "chart/ChartDocument.h"

#include <gtest/gtest.h>

using namespace brisola;
using R = ChartBeatRhythm;

namespace {

using Rhythm = std::optional<std::vector<R>>;

// Other members keep their defaults, including a fresh id.
ChartMeasure bar(std::int64_t numerator, Rhythm rhythm = std::nullopt)
{
    ChartMeasure measure;
    measure.numerator = numerator;
    measure.rhythm = std::move(rhythm);
    return measure;
}

} // namespace

TEST(ChartMeasure, setRhythmKeepsTheListWithinTheNumeratorAndDropsAllQuarterLists)
{
    struct Case {
        const char *what;
        ChartMeasure measure;
        R figure;
        std::int64_t index;
        Rhythm expected;
    };
    // The rows show the rules. An index outside 0 to numerator minus 1 changes nothing, except
    // that numerator 0 still takes index 0. An absent list starts as quarters across the
    // numerator, and a longer list is cut to it. A result made only of quarters becomes absent,
    // and a huge numerator is capped at 64 entries. For example, eighths at index 2 of an absent
    // 4/4 list gives quarter, quarter, eighths, quarter.
    const std::vector<Case> cases = {
        {"eighths on beat 2 of a plain 4/4 bar", bar(4), R::eighths, 2,
         std::vector{R::quarter, R::quarter, R::eighths, R::quarter}},
        {"quarter on the only other figure", bar(4, std::vector{R::quarter, R::rest}), R::quarter, 1,
         std::nullopt},
        {"negative index", bar(4, std::vector{R::rest}), R::eighths, -1, std::vector{R::rest}},
        {"index at the numerator", bar(4), R::eighths, 4, std::nullopt},
        {"numerator 0 takes index 0", bar(0), R::triplet, 0, std::vector{R::triplet}},
        {"numerator 0 refuses index 1", bar(0), R::triplet, 1, std::nullopt},
        {"numerator 1", bar(1, std::vector{R::rest, R::rest}), R::sixteenths, 0, std::vector{R::sixteenths}},
        {"over-long list is cut", bar(2, std::vector{R::rest, R::quarter, R::triplet}), R::dottedEighth, 1,
         std::vector{R::rest, R::dottedEighth}},
        // The all-quarter test looks beyond the numerator, so the cut list of quarters stays.
        {"other figures only beyond the numerator", bar(2, std::vector{R::quarter, R::quarter, R::rest}),
         R::quarter, 0, std::vector{R::quarter, R::quarter}},
        // A hand-edited numerator of 10^15 must not make the list exhaust memory.
        {"huge numerator is bounded", bar(1'000'000'000'000'000), R::rest, 1,
         [] {
             std::vector<R> v(64, R::quarter);
             v[1] = R::rest;
             return v;
         }()},
        {"beyond the bound changes nothing", bar(1'000'000'000'000'000), R::rest, 64, std::nullopt},
    };
    // Each case is copied because setRhythm changes the measure and the table is const.
    for (Case c : cases) {
        c.measure.setRhythm(c.figure, c.index);
        EXPECT_EQ(c.measure.rhythm, c.expected) << c.what;
    }
}

TEST(ChartDocument, visibleMeasuresAndSectionTitles)
{
    ChartDocument document;
    document.measures = {ChartMeasure{}, ChartMeasure{}, ChartMeasure{}};
    document.measures[1].isHidden = true;
    // Hidden measures are left out, and the rest keep their order.
    const auto visible = document.visibleMeasures();
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0], document.measures[0]);
    EXPECT_EQ(visible[1], document.measures[2]);

    // Absent sections and an empty list both give no titles.
    EXPECT_TRUE(document.sectionTitles().isEmpty());
    document.sections = std::vector<ChartSection>{};
    EXPECT_TRUE(document.sectionTitles().isEmpty());

    const QUuid first = document.measures[0].id;
    const QUuid dangling = QUuid::createUuid();
    document.sections = std::vector<ChartSection>{
        {.measureID = first, .title = QStringLiteral("Verse")},
        {.measureID = dangling, .title = QString()},
        {.measureID = first, .title = QStringLiteral("Chorus")},
    };
    // Titles are keyed by measure id. A repeated id keeps its first title, and a section whose
    // measure is not in the document is still listed, even untitled.
    const auto titles = document.sectionTitles();
    EXPECT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.value(first), QStringLiteral("Verse"));
    EXPECT_TRUE(titles.contains(dangling));
}

TEST(ChartDocument, equalityCoversIdentifiersAndComparesTextsCanonically)
{
    ChartDocument a;
    a.metadata.title = QStringLiteral("Caf\u00e9"); // precomposed é
    ChartMeasure measure;
    measure.chords.push_back({.beat = 0, .symbol = QStringLiteral("Am")});
    a.measures.push_back(measure);

    ChartDocument b = a;
    EXPECT_EQ(a, b);
    b.metadata.title = QStringLiteral("Cafe\u0301"); // e + combining acute: the same text
    EXPECT_EQ(a, b);
    // Chord ids take part in equality, unlike the Unicode form of text.
    b.measures[0].chords[0].id = QUuid::createUuid();
    EXPECT_NE(a, b);

    ChartDocument c = a;
    // Canonical comparison still treats spacing as significant.
    c.measures[0].chords[0].symbol = QStringLiteral("A m");
    EXPECT_NE(a, c);
    ChartDocument d = a;
    d.sections = std::vector<ChartSection>{};
    EXPECT_NE(a, d); // present-but-empty is not absent
}

TEST(ChartDocument, newRecordsCarryTheNewChartStyleAndFreshIdentifiers)
{
    const ChartDocument document;
    EXPECT_EQ(document.version, 2);
    EXPECT_EQ(document.style.chordFontFamily, QStringLiteral("Edwin"));
    EXPECT_EQ(document.style.textFontFamily, QStringLiteral("Edwin"));
    EXPECT_EQ(document.style.musicFontFamily, QStringLiteral("Leland"));
    EXPECT_EQ(document.style.chordFontSize, 24);
    EXPECT_EQ(document.style.measuresPerRow, 4);
    EXPECT_EQ(document.style.chordEncoding, ChartChordEncoding::staffText);
    EXPECT_EQ(document.sync.source, ChartSyncMap::Source::unavailable);

    // Two default-constructed measures, or chords, get different random UUIDs.
    const ChartMeasure a, b;
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id.version(), QUuid::Random);
    EXPECT_NE(ChartChord{}.id, ChartChord{}.id);
}

TEST(ChartDocument, enumerationTextsAreTheCaseNamesMatchedExactly)
{
    // Each case's name parses back to that case. Matching is exact in case and spelling, so
    // Quarter and staff_text are refused.
    for (R r : allChartBeatRhythms)
        EXPECT_EQ(chartBeatRhythmFromRawValue(rawValue(r)), r);
    for (auto k : ChartAnnotation::allKinds)
        EXPECT_EQ(chartAnnotationKindFromRawValue(rawValue(k)), k);
    for (auto s : ChartSyncMap::allSources)
        EXPECT_EQ(chartSyncSourceFromRawValue(rawValue(s)), s);
    EXPECT_EQ(rawValue(R::dottedEighth), QStringLiteral("dottedEighth"));
    EXPECT_EQ(rawValue(ChartSyncMap::Source::synthesizedBPM), QStringLiteral("synthesizedBPM"));
    EXPECT_FALSE(chartBeatRhythmFromRawValue(u"Quarter"));
    EXPECT_FALSE(chartChordEncodingFromRawValue(u"staff_text"));
}
