// What the chart editor's toolbar and screen show, and the transpose action.
#include "EditorTestSupport.h"

#include "editor/ChartEditorRules.h"

#include <QFontInfo>
#include <QRawFont>

#include <algorithm>

using namespace brisola;
using namespace brisola::test;

namespace {

// Lists the transpose menu from +6 down to -6, 13 entries, with index 6 as the original key.
QStringList transposeEntries(const QString &writtenKey)
{
    QStringList entries;
    for (int n = 6; n >= -6; --n)
        entries << ChartEditorRules::keyOption(writtenKey, n);
    return entries;
}

} // namespace

TEST(ChartEditorRules, keyTextsForAChartWithAndWithoutAKey)
{
    const QStringList inC = transposeEntries(QStringLiteral("C"));
    // For C, +6 reads F# while +1 reads Db, and -1 at index 7 reads B.
    EXPECT_EQ(inC.first(), QStringLiteral("F# \u00B7 +6"));
    EXPECT_EQ(inC.at(5), QStringLiteral("Db \u00B7 +1"));
    EXPECT_EQ(inC.at(6), QStringLiteral("C \u00B7 original key"));
    EXPECT_EQ(inC.at(7), QStringLiteral("B \u00B7 -1"));

    // Without a key, the entries are bare signed offsets, and the middle entry reads "Original
    // Key" with a capital K.
    const QStringList expectedWithout = {"+6", "+5", "+4", "+3", "+2", "+1", "Original Key",
                                         "-1", "-2", "-3", "-4", "-5", "-6"};
    struct Case {
        QString writtenKey;
        QString soundingKey;
        int transpose;
        QString text;
    };
    // With a real key, keyText shows the sounding key. Otherwise it shows "Key" at 0, or the
    // signed offset such as +2 or -3.
    const std::vector<Case> cases = {
        {QStringLiteral("C"), QStringLiteral("D"), 2, QStringLiteral("D")},
        {QStringLiteral("C"), QStringLiteral("C"), 0, QStringLiteral("C")},
        {QString(), QString(), 0, QStringLiteral("Key")},
        {QString(), QString(), 2, QStringLiteral("+2")},
        {QStringLiteral("--"), QStringLiteral("--"), -3, QStringLiteral("-3")},
        {QStringLiteral("--"), QStringLiteral("--"), 0, QStringLiteral("Key")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writtenKey.toStdString() + " " + std::to_string(c.transpose));
        // Among these cases only "C" counts as a key; the empty string and "--" do not.
        EXPECT_EQ(ChartEditorRules::hasKey(c.writtenKey), c.writtenKey == QStringLiteral("C"));
        EXPECT_EQ(ChartEditorRules::keyText(c.writtenKey, c.soundingKey, c.transpose), c.text);
        if (!ChartEditorRules::hasKey(c.writtenKey)) {
            // A chart without a key gets the plain offset menu.
            EXPECT_EQ(transposeEntries(c.writtenKey), expectedWithout);
        }
    }
}

TEST(ChartEditorRules, noteValuesThresholdPresenceAndNextTitle)
{
    const QStringList labels = [] {
        QStringList all;
        // The labels follow the order of allChartBeatRhythms.
        for (ChartBeatRhythm rhythm : allChartBeatRhythms)
            all << ChartEditorRules::rhythmLabel(rhythm);
        return all;
    }();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("\u2669  Quarter"), QStringLiteral("\u266B  Two eighths"),
                                   QStringLiteral("\u266A. \u266C  Dotted eighth"),
                                   QStringLiteral("\u00B3\u266B  Triplet"),
                                   QStringLiteral("\u266C\u266C  Four sixteenths"),
                                   QString::fromUcs4(U"\U0001D13D  Rest")}));
    // An unknown rhythm name falls back to the quarter-note glyph.
    EXPECT_EQ(ChartEditorRulesObject::rhythmGlyph(QStringLiteral("unknown")), QStringLiteral("\u2669"));

    // Below a width of 860 the layout is compact, including 859.5; 860 itself is not.
    EXPECT_TRUE(ChartEditorRules::isCompact(859));
    EXPECT_TRUE(ChartEditorRules::isCompact(859.5));
    EXPECT_FALSE(ChartEditorRules::isCompact(860));
    EXPECT_TRUE(ChartEditorRules::showsSeparateTracks(true));
    EXPECT_FALSE(ChartEditorRules::showsSeparateTracks(false));
    EXPECT_TRUE(ChartEditorRules::showsTempo(QStringLiteral("120")));
    EXPECT_FALSE(ChartEditorRules::showsTempo(QString()));

    // Matching ignores case ("intro", "Intro" and "VERSE" all match) but not spaces: "Intro "
    // falls to the default. Empty and unknown titles, and Bridge, all lead to Chorus.
    const std::vector<std::pair<QString, QString>> titles = {
        {QStringLiteral("intro"), QStringLiteral("Verse")},
        {QStringLiteral("Intro"), QStringLiteral("Verse")},
        {QStringLiteral("VERSE"), QStringLiteral("Chorus")},
        {QStringLiteral("Chorus"), QStringLiteral("Bridge")},
        {QStringLiteral("Bridge"), QStringLiteral("Chorus")},
        {QStringLiteral("Intro "), QStringLiteral("Chorus")},
        {QString(), QStringLiteral("Chorus")},
        {QStringLiteral("Solo"), QStringLiteral("Chorus")},
    };
    for (const auto &[after, next] : titles)
        EXPECT_EQ(ChartEditorRules::nextTitle(after), next) << after.toStdString();
}

TEST(ChartEditorRules, theGlyphFacesDrawEveryNoteValue)
{
    // The note-value face, and the one the font fallback finds for the rest it lacks.
    std::vector<QRawFont> faces;
    for (const QString &family : {ChartEditorRulesObject::glyphFamily(), QStringLiteral("Symbola")}) {
        QFont face(family);
        face.setPixelSize(14);
        // QFontInfo reports the family actually resolved. A different name means the system
        // substituted another font.
        ASSERT_EQ(QFontInfo(face).family(), family) << "the font package that provides it is missing";
        faces.push_back(QRawFont::fromFont(face));
    }
    for (ChartBeatRhythm rhythm : allChartBeatRhythms) {
        // toUcs4 yields whole code points, so the rest glyph outside the Basic Multilingual Plane
        // (U+1D13D) is checked as one character, not as two surrogates.
        for (char32_t code : ChartEditorRules::rhythmGlyph(rhythm).toUcs4()) {
            const bool drawn = std::any_of(faces.begin(), faces.end(), [&](const QRawFont &face) {
                return face.supportsCharacter(code);
            });
            EXPECT_TRUE(drawn) << std::hex << static_cast<unsigned>(code);
        }
    }
    // The quarter note must come from the note-value face itself, not from the fallback.
    EXPECT_TRUE(faces[0].supportsCharacter(U'\u2669'));
}

TEST_F(EditorTest, theTransposeActionSetsChartAndPitchClampedInOneStep)
{
    auto editor = openChart(makeChart(2));
    player->calls.clear();
    struct Case {
        int chosen;
        int applied;
    };
    // Choices outside ±6 clamp: 9 applies as 6 and -8 as -6. Each choice is one undo step and sets
    // the player pitch to the same semitones.
    for (const Case &c : {Case{2, 2}, Case{9, 6}, Case{-8, -6}, Case{0, 0}}) {
        SCOPED_TRACE(c.chosen);
        const std::size_t depth = editor->undoDepth();
        editor->transposeTo(c.chosen);
        EXPECT_EQ(editor->transpose(), c.applied);
        EXPECT_EQ(player->pitch(), float(c.applied));
        EXPECT_EQ(editor->undoDepth(), depth + 1);
    }
    // After the last case, 0, the document stores no transpose at all rather than a 0.
    EXPECT_FALSE(editor->document()->transpose.has_value());
    editor->undo();
    // One undo returns to the clamped -6 from the case before.
    EXPECT_EQ(editor->transpose(), -6);
}

// With no document, the menu moves only the player's pitch. The editor's transpose stays 0 and
// nothing can be undone.
TEST_F(EditorTest, withoutADocumentOnlyThePitchFollowsTheTransposeMenu)
{
    auto editor = open();
    ASSERT_FALSE(editor->hasDocument());
    editor->transposeTo(3);
    EXPECT_EQ(player->pitch(), 3.0f);
    EXPECT_EQ(editor->transpose(), 0);
    EXPECT_FALSE(editor->canUndo());
    // The menu shows the project's key.
    EXPECT_EQ(ChartEditorRules::keyText(editor->writtenKey(), editor->soundingKey(), editor->transpose()),
              QStringLiteral("C"));
}

TEST_F(EditorTest, pasteNeedsACopyAndAPlainBeatReadsQuarter)
{
    auto editor = openChart(makeChart(2));
    // Nothing can be pasted until something has been copied.
    EXPECT_FALSE(editor->canPaste());
    EXPECT_EQ(editor->property("selectedRhythm").toString(), QStringLiteral("quarter"));
    EXPECT_EQ(ChartEditorRulesObject::rhythmGlyph(editor->property("selectedRhythm").toString()),
              QStringLiteral("\u2669"));
    editor->copy();
    EXPECT_TRUE(editor->canPaste());
}
