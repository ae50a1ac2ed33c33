/*
 * Table-driven tests of ImportNames, which turns dropped file names and typed titles into the
 * names the library uses. It covers whether a name is accepted audio, a draft title, a lowercase
 * folder slug, a single file-name component and a child path kept inside its folder. Each case
 * names its input in the failure message. The capping tests pin length limits measured in UTF-8
 * bytes, with cuts falling only between characters.
 */
#include "library/ImportNames.h"
#include "library/LibraryError.h"

#include <gtest/gtest.h>

using namespace brisola;

TEST(ImportNames, acceptsTheAudioExtensionsWhateverTheirCase)
{
    const struct {
        const char *name;
        bool accepted;
    } cases[] = {
        {"Song.MP3", true}, {"song.wav", true},      {"a.b.m4a", true},    {"x.Aif", true},
        {"x.aiff", true},   {"x.caf", true},         {"song.flac", false}, {"song", false},
        {".wav", false},    {"song.wav.txt", false}, {"song.", false},
    };
    // Only the last extension counts and letter case is ignored. A name that is only an extension,
    // or ends in a bare dot, is refused.
    for (const auto &c : cases)
        EXPECT_EQ(ImportNames::isAcceptedAudio(QString::fromUtf8(c.name)), c.accepted) << c.name;
}

TEST(ImportNames, draftTitleIsTrimmedThenCutToTwentyFiveCharactersAsSeen)
{
    const struct {
        const char *file;
        const char *title;
    } cases[] = {
        {"  A very long title of a song that goes on.wav", "A very long title of a so"},
        {"Short.mp3", "Short"},
        // The cut is not trimmed again: the 25th character here is a space.
        {"123456789012345678901234 6789.wav", "123456789012345678901234 "},
        // Emoji with modifiers and combining marks count as one character each. The formatter
        // counts bytes and would split these literals inside a character.
        // clang-format off
        {"👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍"
         "🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽.wav",
         "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍"
         "🏽👍🏽👍🏽👍🏽👍🏽👍🏽"},
        // clang-format on
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301.mp3",
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
    };
    // Leading spaces are removed first, then the title is cut at 25 characters as a reader sees
    // them. The e-plus-combining-accent case has 26 such characters and keeps 25, although each is
    // two code units.
    for (const auto &c : cases)
        EXPECT_EQ(ImportNames::draftTitle(QString::fromUtf8(c.file)), QString::fromUtf8(c.title)) << c.file;
}

TEST(ImportNames, slugKeepsLettersMarksAndDigitsOfEveryScript)
{
    const struct {
        const char *name;
        const char *slug;
    } cases[] = {
        {"Fly Me To The Moon", "fly-me-to-the-moon"},
        {"AC/DC — Live!", "ac-dc-live"},
        {"Canción", "canción"},
        {"!!!", "transcription"},
        {"   ", "transcription"},
        {"../../etc", "etc"},
        {"Große Fuge Nº 2", "große-fuge-nº-2"},
        {"東京 ブルース", "東京-ブルース"},
    };
    // Runs of anything other than letters, marks and digits become one hyphen, with none left at
    // either end, and letters are lowercased. An input with nothing left, such as "!!!" or spaces,
    // gives "transcription".
    for (const auto &c : cases)
        EXPECT_EQ(ImportNames::slug(QString::fromUtf8(c.name)), QString::fromUtf8(c.slug)) << c.name;
}

// Worked through for the last check: 199 a's then " bcd" slug to 199 a's, a hyphen and bcd, which
// is 203 bytes. The cut at 200 leaves the hyphen last, and it is then dropped.
TEST(ImportNames, slugIsCappedLikeEveryOtherNameMadeFromATitle)
{
    // A typed chart name has no length limit; the folder name made from it must stay a valid one.
    EXPECT_EQ(ImportNames::slug(QString(300, u'a')), QString(200, u'a'));
    // A three-byte UTF-8 character: 66 of them make 198 bytes and a 67th would reach 201, so the
    // cap is 200 bytes, not 200 characters.
    const QString wide = ImportNames::slug(QString(100, QChar(0x6771)));
    EXPECT_EQ(wide, QString(66, QChar(0x6771)));
    // Never ends in the joining hyphen when the cut falls just after one.
    EXPECT_EQ(ImportNames::slug(QString(199, u'a') + QStringLiteral(" bcd")), QString(199, u'a'));
}

TEST(ImportNames, fileComponentMakesOneSafePathComponent)
{
    const struct {
        QString title;
        QString component;
    } cases[] = {
        {QStringLiteral("Blue Bossa"), QStringLiteral("Blue Bossa")},
        {QStringLiteral("AC/DC\\Live"), QStringLiteral("AC-DC-Live")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("-..-etc-passwd")},
        {QStringLiteral(" .hidden"), QStringLiteral("hidden")},
        {QStringLiteral(".."), QStringLiteral("Chart")},
        {QStringLiteral("   "), QStringLiteral("Chart")},
        {QString(), QStringLiteral("Chart")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b\nc\td"), QStringLiteral("a-b-c-d")},
    };
    // Slashes, backslashes, NUL and other control characters become hyphens, and leading spaces
    // and dots are removed. So "../../etc/passwd" gives "-..-etc-passwd", while ".." becomes empty
    // and, like blank input, gives "Chart".
    for (const auto &c : cases)
        EXPECT_EQ(ImportNames::fileComponent(c.title), c.component) << c.title.toStdString();
}

TEST(ImportNames, fileComponentIsCappedAtTwoHundredBytesBetweenCharacters)
{
    const QString long1 = QString(300, u'x');
    EXPECT_EQ(ImportNames::fileComponent(long1), QString(200, u'x'));
    // Three-byte characters: 66 fit in 200 bytes; none is split.
    const QString wide = QString(100, QChar(0x6771));
    const QString cut = ImportNames::fileComponent(wide);
    EXPECT_EQ(cut, QString(66, QChar(0x6771)));
    // Checks the byte count directly as well: 66 × 3 = 198.
    EXPECT_LE(cut.toUtf8().size(), 200);
}

TEST(ImportNames, childPathRefusesNamesThatLeaveTheFolder)
{
    // A plain name is joined under the folder.
    EXPECT_EQ(ImportNames::childPath(QStringLiteral("/tmp/lib"), QStringLiteral("a.pdf")),
              QStringLiteral("/tmp/lib/a.pdf"));
    for (const QString &bad : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"), QString(),
                               QStringLiteral("../x")}) {
        // Empty, "." and ".." and any name containing a slash would not be a direct child of the
        // folder, so each one throws LibraryError.
        EXPECT_THROW(ImportNames::childPath(QStringLiteral("/tmp/lib"), bad), LibraryError)
            << bad.toStdString();
    }
}
