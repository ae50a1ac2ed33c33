/*
 * Checks the pure text and layout helpers of the account screens against tables of inputs and
 * expected results: profile initials and avatar sources, the library count line, the feedback mail
 * link and the address read from an information file, and the width thresholds of the onboarding
 * and settings layouts. Each table test loops over its rows and names the failing row through
 * SCOPED_TRACE or a streamed message. No helper keeps state between calls, so every row stands on
 * its own.
 */
#include "account/AccountPlanText.h"
#include "account/OnboardingLayout.h"
#include "account/ProfileText.h"
#include "account/SettingsLayout.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace brisola {
namespace {

// Only a plain space separates words, and spaces at either end are ignored. The first character of
// each of the first two words is upper-cased. A name with no word at all, whether empty or only
// spaces, gets the fallback "BZ". An e-mail address has no space, so it yields one letter.
TEST(ProfileText, initialsTakeTheFirstCharacterOfTheFirstTwoWords)
{
    struct Row {
        const char *name;
        const char *initials;
    };
    // The rows compare whole visible characters rather than code units: a letter with its
    // combining mark and an emoji with its modifier come out intact, and upper-casing may turn one
    // character into two letters.
    const Row rows[] = {
        {"ada lovelace", "AL"},
        {"Mary Ann Evans", "MA"},
        {" Cher ", "C"},
        {"élan vital", "ÉV"},
        {"", "BZ"},
        {"   ", "BZ"},
        {"Google account", "GA"},
        {"ada\tlovelace", "A"},               // a tab does not split
        {"e\xcc\x81lan vital", "E\xcc\x81V"}, // a decomposed é stays whole
        {"ßig", "SS"},                        // full case mapping: ß upper-cases to SS
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd ok",
         "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbdO"}, // emoji with its skin tone
        {"sam@example.com", "S"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ProfileText::initials(QString::fromUtf8(row.name)), QString::fromUtf8(row.initials))
            << row.name;
}

// Only a well-formed http or https address with a host becomes a source. Local paths, file,
// resource and data URLs, other schemes, an empty string, a null variant and an invalid variant
// all give an empty source.
TEST(ProfileText, onlyHttpAndHttpsPhotosReachTheLoader)
{
    struct Row {
        QVariant photo;
        const char *source;
    };
    // The upper-case scheme row shows that the result is the normalised URL, not the input string.
    // The rows with no host or a space in the host show that the address must parse, not just
    // start with the scheme.
    const Row rows[] = {
        {QStringLiteral("https://lh3.example.com/a/photo.jpg"), "https://lh3.example.com/a/photo.jpg"},
        {QStringLiteral("http://127.0.0.1:8080/p.png"), "http://127.0.0.1:8080/p.png"},
        {QStringLiteral("HTTPS://example.com/p.png"), "https://example.com/p.png"},
        {QStringLiteral("file:///etc/passwd"), ""},
        {QStringLiteral("qrc:/brisola/symbols/x.svg"), ""},
        {QStringLiteral("data:image/png;base64,iVBORw0KGgo="), ""},
        {QStringLiteral("/home/sam/photo.png"), ""},
        {QStringLiteral("ftp://example.com/p.png"), ""},
        {QStringLiteral("https://"), ""},
        {QStringLiteral("http://exa mple.com/p.png"), ""},
        {QStringLiteral(""), ""},
        {QVariant::fromValue(nullptr), ""},
        {QVariant(), ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ProfileText::avatarSource(row.photo).toString(), QString::fromUtf8(row.source))
            << row.photo.toString().toStdString();
}

// Zero and every count above one take the plural. The thousand row shows the number is printed
// without grouping separators.
TEST(AccountPlanText, countLineUsesTheSingularOnlyForOne)
{
    EXPECT_EQ(AccountPlanText::countLine(0), QStringLiteral("0 charts in your Library"));
    EXPECT_EQ(AccountPlanText::countLine(1), QStringLiteral("1 chart in your Library"));
    EXPECT_EQ(AccountPlanText::countLine(2), QStringLiteral("2 charts in your Library"));
    EXPECT_EQ(AccountPlanText::countLine(1000), QStringLiteral("1000 charts in your Library"));
}

TEST(AccountPlanText, feedbackLinkNamesTheAccountAndEncodesItsValues)
{
    struct Row {
        const char *tag;
        std::optional<QString> email;
        QString displayName;
        const char *link;
        QString body;
    };
    // When an e-mail is present the body names it; otherwise it names the display name. The
    // delimiters row holds each character that would break the split: "&" or "=" would add an item
    // or a pair part, "#" would start a fragment, "+" can read as a space, and "%41" must stay
    // literal.
    const Row rows[] = {
        {"e-mail", QStringLiteral("sam@example.com"), QStringLiteral("Sam Reed"),
         "mailto:feedback@example.com?subject=Brisola%20feedback&body=Account:%20sam@example.com",
         QStringLiteral("Account: sam@example.com")},
        {"two-word name", std::nullopt, QStringLiteral("Sam Reed"),
         "mailto:feedback@example.com?subject=Brisola%20feedback&body=Account:%20Sam%20Reed",
         QStringLiteral("Account: Sam Reed")},
        {"no user", std::nullopt, QStringLiteral("Google account"),
         "mailto:feedback@example.com?subject=Brisola%20feedback&body=Account:%20Google%20account",
         QStringLiteral("Account: Google account")},
        {"delimiters", std::nullopt, QStringLiteral("A&B=C+D #1 100%41"), nullptr,
         QStringLiteral("Account: A&B=C+D #1 100%41")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tag);
        const QUrl url =
            AccountPlanText::feedbackLink(QStringLiteral("feedback@example.com"), row.email, row.displayName);
        const QString encoded = QString::fromLatin1(url.toEncoded());
        // A null link leaves the exact encoding open; that row is checked only through the
        // decoding below.
        if (row.link) {
            EXPECT_EQ(encoded, QString::fromLatin1(row.link));
        }
        // A raw plus sign would turn into a space when the link is form-decoded, so it must never
        // appear.
        EXPECT_FALSE(encoded.contains(QLatin1Char('+'))) << encoded.toStdString();
        EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(url.path(), QStringLiteral("feedback@example.com"));
        EXPECT_TRUE(url.fragment().isNull()) << encoded.toStdString();
        // Decoded the way a mail program reads a mailto link: split at "&" and "=", then percent-decode.
        const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
        // Exactly two items, subject and body, prove that no "&" in a value went out unencoded.
        ASSERT_EQ(items.size(), 2) << encoded.toStdString();
        const auto decoded = [&](int i, const char *name) {
            const QStringList pair = items.at(i).split(QLatin1Char('='));
            EXPECT_EQ(pair.size(), 2);
            EXPECT_EQ(pair.first(), QString::fromLatin1(name));
            return QUrl::fromPercentEncoding(pair.last().toLatin1());
        };
        EXPECT_EQ(decoded(0, "subject"), QStringLiteral("Brisola feedback"));
        EXPECT_EQ(decoded(1, "body"), row.body);
    }
}

TEST(AccountPlanText, noAddressGivesNoLink)
{
    EXPECT_TRUE(AccountPlanText::feedbackLink(QString(), std::nullopt, QStringLiteral("Sam")).isEmpty());
}

// The address is the "BZFeedbackEmail" string with surrounding spaces trimmed. A missing key, a
// non-string value, text that is not JSON or a missing file each give an empty string.
TEST(AccountPlanText, feedbackAddressComesFromTheInformationFile)
{
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    EXPECT_EQ(AccountPlanText::feedbackAddress(write("a.json", R"({"BZFeedbackEmail": " hi@example.org "})")),
              QStringLiteral("hi@example.org"));
    EXPECT_EQ(AccountPlanText::feedbackAddress(write("b.json", R"({"BZFeedURL": ""})")), QString());
    EXPECT_EQ(AccountPlanText::feedbackAddress(write("c.json", R"({"BZFeedbackEmail": 3})")), QString());
    EXPECT_EQ(AccountPlanText::feedbackAddress(write("d.json", "not json")), QString());
    EXPECT_EQ(AccountPlanText::feedbackAddress(dir.filePath(QStringLiteral("missing.json"))), QString());
    // The shipped file carries a placeholder on a reserved example domain.
    EXPECT_TRUE(AccountPlanText::feedbackAddress().endsWith(QStringLiteral("@example.com")))
        << AccountPlanText::feedbackAddress().toStdString();
}

// Two columns start at 1120 and compact starts below 760, so widths from 760 to 1119 are neither;
// each threshold is tested one unit on either side. canContinue needs a character that is not
// whitespace, and surrounding whitespace or an inner space does not stop a name.
TEST(OnboardingLayout, switchesAtItsWidthsAndNeedsANameToGoOn)
{
    struct Row {
        double width;
        bool twoColumn;
        bool compact;
    };
    const Row rows[] = {{1400, true, false}, {1120, true, false}, {1119, false, false},
                        {760, false, false}, {759, false, true},  {700, false, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(OnboardingLayout::isTwoColumn(row.width), row.twoColumn);
        EXPECT_EQ(OnboardingLayout::isCompact(row.width), row.compact);
    }
    for (const char *blank : {"", "   ", "\n", " \t\r\n ", "\xc2\xa0", "\xe2\x80\xa8"})
        EXPECT_FALSE(OnboardingLayout::canContinue(QString::fromUtf8(blank))) << blank;
    for (const char *name : {" Ann ", "A", "\nAnn\n", "Mary Ann"})
        EXPECT_TRUE(OnboardingLayout::canContinue(QString::fromUtf8(name))) << name;
}

TEST(SettingsLayout, wideOnlyWhenTheColumnBesideTheProfileHoldsThreeTiles)
{
    // The terms add up to 915. That width counts as wide and half a unit less does not, so the
    // threshold is inclusive and not rounded.
    const double fits = 420 + 22 + (3 * 135 + 2 * 12) + 2 * 22;
    EXPECT_TRUE(SettingsLayout::isWide(fits));
    EXPECT_TRUE(SettingsLayout::isWide(1400));
    EXPECT_FALSE(SettingsLayout::isWide(fits - 0.5));
    EXPECT_FALSE(SettingsLayout::isWide(636));
}

} // namespace
} // namespace brisola
