/*
 * Exercises ChordsFile, which turns a chord text file into entries of an optional time and a
 * symbol. readText reads a file as strict UTF-8, and splitLines cuts the text into lines.
 * splitLine separates a first token from the rest, and parseTime turns that token into seconds.
 * parseEntries combines these for each line, and readEntries runs the whole path from a path on
 * disk.
 */
#include "chart/ChordsFile.h"

#include "SourcesTestSupport.h"
#include "TestHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;
using Entry = ChordsFile::Entry;

struct LineCase {
    const char16_t *line;
    std::optional<Entry> entry; // none: the line is skipped
};

// Percent-encoding makes tabs and non-ASCII blanks visible in test names, while space, colon and
// dot stay readable.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.line).toUtf8().toPercentEncoding(" :.").toStdString();
}

class ChordsFileLine : public testing::TestWithParam<LineCase> {};

TEST_P(ChordsFileLine, givesTimeAndSymbol)
{
    const LineCase &c = GetParam();
    const std::vector<Entry> entries = ChordsFile::parseEntries(QString::fromUtf16(c.line));
    if (!c.entry) {
        EXPECT_TRUE(entries.empty());
        return;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], *c.entry);
}

// One- and two-digit seconds both give 65, and "1::05" and "x:1:05" are still read as 65. A lone
// token is the symbol even when it looks like a time. "1:2:3" and "12,5" are not times, so that
// token is dropped and only the rest is the symbol. One trailing blank after a lone token keeps
// the line, while two make it skipped. No-break, ideographic and em spaces count as white space.
INSTANTIATE_TEST_SUITE_P(
    ChordsFile, ChordsFileLine,
    testing::Values(
        LineCase{u"1:05 Am", Entry{65, "Am"}}, LineCase{u"65 Am", Entry{65, "Am"}},
        LineCase{u"65.0 Am", Entry{65, "Am"}}, LineCase{u"1:5 Am", Entry{65, "Am"}},
        LineCase{u"1::05 Am", Entry{65, "Am"}}, LineCase{u"x:1:05 Am", Entry{65, "Am"}},
        LineCase{u"1:2:3 Am", Entry{std::nullopt, "Am"}}, LineCase{u"Am", Entry{std::nullopt, "Am"}},
        LineCase{u"12.5", Entry{std::nullopt, "12.5"}}, LineCase{u"12.5 ", Entry{std::nullopt, "12.5"}},
        LineCase{u"12.5  ", std::nullopt}, LineCase{u"  12.5   G7 sus4  ", Entry{12.5, "G7 sus4"}},
        LineCase{u"12,5 G", Entry{std::nullopt, "G"}}, LineCase{u"3.0\tNO CHORD", Entry{3, "NO CHORD"}},
        LineCase{u"\u00A02\u3000N.C.\u2003", Entry{2, "N.C."}}, LineCase{u" \t ", std::nullopt}));

TEST(ChordsFile, splitsAtEveryNewlineAndTakesCrLfAsOne)
{
    const QString text = QStringLiteral("a\r\nb\rc\nd\u000Be\u000Cf\u0085g\u2028h\u2029i\r\n\r\n");
    // CR LF is a single break, and each of CR, LF, VT, FF, NEL, LS and PS ends a line; the closing
    // blank lines yield no empty strings.
    EXPECT_EQ(ChordsFile::splitLines(text), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
}

TEST(ChordsFile, readsCrLfFileWithoutStrayCarriageReturns)
{
    const std::vector<Entry> entries =
        ChordsFile::readEntries(test::fixturePath(QStringLiteral("chart-sources/crlf Chords.txt")));
    // No symbol keeps a trailing carriage return, and the untimed last line gives C with no time.
    EXPECT_EQ(entries,
              (std::vector<Entry>{{0, "No Chord"}, {65, "Am"}, {66.5, "G7 sus4"}, {std::nullopt, "C"}}));
}

TEST(ChordsFile, unreadableOrInvalidUtf8FileHasNoEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad Chords.txt"));
    // One bad byte sequence on the second line empties the whole result, not just that line.
    test::writeFile(path, QByteArray("1.0 Am\n2.0 G\xff\xfe\n"));
    EXPECT_TRUE(ChordsFile::readEntries(path).empty());
    EXPECT_TRUE(ChordsFile::readEntries(dir.filePath(QStringLiteral("missing.txt"))).empty());
    EXPECT_FALSE(ChordsFile::readText(path).has_value());
}

TEST(ChordsFile, aFileCutInsideACharacterIsRefusedNotShortened)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        bool read;
    };
    // Each truncated multibyte sequence, and a stray continuation byte, makes readText fail
    // outright rather than drop the bad tail; readEntries is empty exactly when readText fails.
    const Case cases[] = {
        {"whole two-byte character at the end", QByteArray("0 C\n1 D\xc3\xa9"), true},
        {"two-byte character cut", QByteArray("0 C\n1 D\xc3"), false},
        {"three-byte flat cut after two bytes", QByteArray("0 B\xe2\x99"), false},
        {"four-byte character cut after three bytes", QByteArray("0 C\xf0\x9f\x8e"), false},
        {"stray continuation byte", QByteArray("0 C\x80\n"), false},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("x Chords.txt"));
        test::writeFile(path, c.bytes);
        EXPECT_EQ(ChordsFile::readText(path).has_value(), c.read);
        EXPECT_EQ(ChordsFile::readEntries(path).empty(), !c.read);
    }
}

TEST(ChordsFile, parseTimeNeedsWholeNumbers)
{
    // "1:23.25" is one minute plus 23.25 s, and an exponent form is accepted, but a unit suffix or
    // an empty string gives no time.
    EXPECT_EQ(ChordsFile::parseTime(u"1:23.25"), 83.25);
    EXPECT_EQ(ChordsFile::parseTime(u"83.25"), 83.25);
    EXPECT_EQ(ChordsFile::parseTime(u"1: 5"), std::nullopt); // a piece with a leading blank does not convert
    EXPECT_EQ(ChordsFile::parseTime(u"1e1"), 10.0);
    EXPECT_EQ(ChordsFile::parseTime(u"5s"), std::nullopt);
    EXPECT_EQ(ChordsFile::parseTime(u""), std::nullopt);
}

TEST(ChordsFile, splitLineKeepsRestAfterOneWhiteSpace)
{
    // Leading blanks are skipped and the split uses only the first blank after the token, so the
    // rest keeps the second tab and the trailing space; a single token has no rest, and an
    // all-blank line gives nullopt.
    EXPECT_EQ(ChordsFile::splitLine(u"  1.0\t\tC7 add9 "), (ChordsFile::LinePieces{"1.0", "\tC7 add9 "}));
    EXPECT_EQ(ChordsFile::splitLine(u"C"), (ChordsFile::LinePieces{"C", std::nullopt}));
    EXPECT_EQ(ChordsFile::splitLine(u"   "), std::nullopt);
}
