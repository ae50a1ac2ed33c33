/*
 * Checks chord and key transposition. ChordTransposer::chord moves a chord's root and bass by a
 * number of semitones in a chosen flat or sharp spelling, key picks the spelling from the target
 * key, prefersFlats makes that choice, MusicKey::transpose gives a normalised key or nothing, and
 * transposed applies all of this to a ChartDocument. Each parameterised row holds one input, a
 * shift and the expected text, and the PrintTo overloads name a failing row by its input and
 * shift.
 */
#include "chart/ChordTransposer.h"
#include "chart/MusicKey.h"

#include "chart/ChartDocument.h"

#include <gtest/gtest.h>

using namespace brisola;

// One chord row: the symbol, the shift in semitones, whether flats are preferred, and the expected
// symbol.
struct ChordCase {
    const char16_t *symbol;
    int semitones;
    bool flats;
    const char16_t *expected;
};

// gtest finds this overload for ChordCase, so a failing row prints its symbol and shift instead of
// raw bytes.
void PrintTo(const ChordCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.symbol).toStdString() << " by " << c.semitones;
}

class TransposeChord : public testing::TestWithParam<ChordCase> {};

TEST_P(TransposeChord, movesRootAndBass)
{
    const ChordCase &c = GetParam();
    EXPECT_EQ(ChordTransposer::chord(QString::fromUtf16(c.symbol), c.semitones, c.flats),
              QString::fromUtf16(c.expected));
}

// Bb7/D up 1 moves the bass too, giving B7/D#. Double accidentals resolve before respelling: C##
// is D, so up 1 gives D#. Mixed signs stack: D with three flats is B, and up 2 with flats gives
// Db. Text not starting with a capital note letter (N.C., empty, am) comes back unchanged. Empty
// or doubled slashes keep their shape. Suffixes like #11 and b9 are not accidentals. A shift that
// is a multiple of 12, even near the int minimum, leaves E as it is, and 13 acts like 1.
INSTANTIATE_TEST_SUITE_P(
    ChordTransposer, TransposeChord,
    testing::Values(ChordCase{u"Am7/G", 2, false, u"Bm7/A"}, ChordCase{u"Bb7/D", 1, false, u"B7/D#"},
                    ChordCase{u"F#m", -1, true, u"Fm"}, ChordCase{u"Cb", 1, false, u"C"},
                    ChordCase{u"C##", 1, false, u"D#"}, ChordCase{u"D\u266Db\u266D", 2, true, u"Db"},
                    ChordCase{u"N.C.", 3, false, u"N.C."}, ChordCase{u"", 3, false, u""},
                    ChordCase{u"am", 3, false, u"am"}, ChordCase{u"C/", 2, false, u"D/"},
                    ChordCase{u"C//E", 2, false, u"D//F#"}, ChordCase{u"Cmaj7#11", 1, true, u"Dbmaj7#11"},
                    ChordCase{u"G7b9", 0, true, u"G7b9"}, ChordCase{u"E", -2147483640, false, u"E"},
                    ChordCase{u"C\u266F7", 13, true, u"D7"}));

// One key row: the key text, the shift, and the expected key text.
struct KeyCase {
    const char16_t *key;
    int semitones;
    const char16_t *expected;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.key).toStdString() << " by " << c.semitones;
}

class TransposeKey : public testing::TestWithParam<KeyCase> {};

// The spelling follows the target key: G up 1 gives Ab rather than G#, while E up 2 gives F#.
TEST_P(TransposeKey, picksSpellingFromTarget)
{
    const KeyCase &c = GetParam();
    EXPECT_EQ(ChordTransposer::key(QString::fromUtf16(c.key), c.semitones), QString::fromUtf16(c.expected));
}

// Padding survives, as does an unreadable name such as Hm; a zero shift returns the text
// untouched, even E# with its padding; minor keys keep their own spelling, so Am up 1 gives Bbm.
INSTANTIATE_TEST_SUITE_P(ChordTransposer, TransposeKey,
                         testing::Values(KeyCase{u"G", 1, u"Ab"}, KeyCase{u"E", 2, u"F#"},
                                         KeyCase{u" Dm ", 2, u"Em"}, KeyCase{u"Hm", 2, u"Hm"},
                                         KeyCase{u"E#", 0, u"E#"}, KeyCase{u" C ", 0, u" C "},
                                         KeyCase{u"Am", 1, u"Bbm"}, KeyCase{u"Am", 3, u"Cm"},
                                         KeyCase{u"\tA minor", -2, u"G minor"}));

// C up 5 lands on F, a flat key; Bb is flat even when padded; unreadable text prefers sharps.
TEST(ChordTransposer, prefersFlatsFromTargetTonic)
{
    EXPECT_TRUE(ChordTransposer::prefersFlats(QStringLiteral("C"), 5));
    EXPECT_FALSE(ChordTransposer::prefersFlats(QStringLiteral("C"), 0));
    EXPECT_TRUE(ChordTransposer::prefersFlats(QStringLiteral(" Bb "), 0));
    EXPECT_FALSE(ChordTransposer::prefersFlats(QStringLiteral("xyz"), 3));
}

// An expected nullopt means the key text could not be read.
struct MusicKeyCase {
    const char16_t *key;
    int semitones;
    std::optional<QString> expected;
};

void PrintTo(const MusicKeyCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.key).toStdString() << " by " << c.semitones;
}

class TransposeMusicKey : public testing::TestWithParam<MusicKeyCase> {};

TEST_P(TransposeMusicKey, respellsEveryReadableKey)
{
    const MusicKeyCase &c = GetParam();
    EXPECT_EQ(MusicKey::transpose(QString::fromUtf16(c.key), c.semitones), c.expected);
}

// Blank text and H are unreadable; lowercase input is capitalised and padding trimmed; the sharp
// sign is kept in output; Cb and E# are respelled to B and F even at shift 0; A down 10 wraps
// round to B.
INSTANTIATE_TEST_SUITE_P(
    MusicKey, TransposeMusicKey,
    testing::Values(MusicKeyCase{u"", 0, std::nullopt}, MusicKeyCase{u" \t ", 2, std::nullopt},
                    MusicKeyCase{u"H", 0, std::nullopt}, MusicKeyCase{u"bb", 0, QStringLiteral("Bb")},
                    MusicKeyCase{u"F#m", 1, QStringLiteral("Gm")},
                    MusicKeyCase{u"Gb", 1, QStringLiteral("G")},
                    MusicKeyCase{u"C\u266F", 2, QStringLiteral("D\u266F")},
                    MusicKeyCase{u"  cm", 0, QStringLiteral("Cm")},
                    MusicKeyCase{u"Cb", 0, QStringLiteral("B")}, MusicKeyCase{u"E#", 0, QStringLiteral("F")},
                    MusicKeyCase{u"Eb", -3, QStringLiteral("C")},
                    MusicKeyCase{u"A", -10, QStringLiteral("B")}));

TEST(ChordTransposer, transposedDocumentMovesChordsAndHeadingKeyOnly)
{
    ChartDocument document;
    document.transpose = 12;
    ChartMeasure measure;
    measure.isHidden = true;
    measure.chords.push_back({newUuid(), 0, QStringLiteral("A#m7")});
    measure.chords.push_back({newUuid(), 2, QStringLiteral("N.C.")});
    measure.annotations.push_back({newUuid(), ChartAnnotation::Kind::expression, 0, QStringLiteral("C#")});
    document.measures.push_back(measure);

    // A zero shift returns the document equal to the input, chords and all.
    EXPECT_EQ(ChordTransposer::transposed(document, 0, QStringLiteral("F")), document);

    // An octave changes no pitch, yet the chord is respelled for the target F, so A#m7 comes back
    // as Bbm7; the measure being hidden does not stop this.
    const ChartDocument byOctave = ChordTransposer::transposed(document, 12, QStringLiteral("F"));
    EXPECT_EQ(byOctave.measures[0].chords[0].symbol, "Bbm7");
    EXPECT_EQ(byOctave.measures[0].chords[1].symbol, "N.C.");
    EXPECT_EQ(byOctave.measures[0].annotations, document.measures[0].annotations);
    EXPECT_EQ(byOctave.transpose, 12);
    EXPECT_FALSE(byOctave.heading.has_value());

    // Only the heading's key is set; the other two fields stay empty.
    document.heading = ChartHeadingOverride{std::nullopt, QStringLiteral("Eb"), std::nullopt};
    // The heading key Eb moves up 2 to F together with the chords.
    const ChartDocument up = ChordTransposer::transposed(document, 2, QStringLiteral("Eb"));
    EXPECT_EQ(up.heading->key, QStringLiteral("F"));
    EXPECT_EQ(up.measures[0].chords[0].symbol, "Cm7"); // F is a flat key: C, not B#
    EXPECT_EQ(up.metadata, document.metadata);

    document.heading->key.reset();
    // A heading with no key gets no key invented by the transposition.
    EXPECT_FALSE(ChordTransposer::transposed(document, 5, QStringLiteral("C")).heading->key.has_value());
}
