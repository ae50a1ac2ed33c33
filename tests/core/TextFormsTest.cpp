/*
 * Checks shared text forms: UUIDs written upper case and parsed only in the plain hyphenated form,
 * doubles written as shortest round-trip decimals and parsed only when the C library takes the
 * whole text, internet dates in UTC whole seconds, and seconds counted from a fixed reference
 * instant.
 */
#include "core/DateText.h"
#include "core/NumberText.h"
#include "core/UuidText.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <ctime>
#include <limits>

using namespace brisola;

TEST(UuidText, writesUpperCaseAndParsesOnlyTheHyphenatedForm)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{a1b2c3d4-0000-4000-8000-00000000abcd}"));
    EXPECT_EQ(uuidText(id), QStringLiteral("A1B2C3D4-0000-4000-8000-00000000ABCD"));

    struct Case {
        const char16_t *text;
        bool valid;
    };
    // Letter case does not matter on input and the all-zero form is valid; braces, a missing
    // hyphen, padding, a non-hex letter and full-width digits are refused.
    const Case cases[] = {
        {u"A1B2C3D4-0000-4000-8000-00000000ABCD", true},
        {u"a1b2c3d4-0000-4000-8000-00000000abcd", true},
        {u"00000000-0000-0000-0000-000000000000", true},
        {u"A1B2C3D40000-4000-8000-00000000ABCD", false},    // missing hyphen
        {u"{A1B2C3D4-0000-4000-8000-00000000ABCD}", false}, // braces
        {u"A1B2C3D4-0000-4000-8000-00000000ABCG", false},   // not hexadecimal
        {u" A1B2C3D4-0000-4000-8000-00000000ABC", false},
        {u"A1B2C3D4-0000-4000-8000-00000000ABC\uFF11", false}, // full-width digit
        {u"", false},
    };
    for (const auto &c : cases) {
        const auto parsed = parseUuid(QString::fromUtf16(c.text));
        EXPECT_EQ(parsed.has_value(), c.valid) << QString::fromUtf16(c.text).toStdString();
        if (c.valid && parsed) {
            // Writing a parsed id back gives the upper-case form of its text, so a round trip
            // changes case only.
            EXPECT_EQ(uuidText(*parsed), QString::fromUtf16(c.text).toUpper());
        }
    }
    // New ids are random (version 4).
    EXPECT_EQ(newUuid().version(), QUuid::Random);
}

TEST(NumberText, writesShortestRoundTripForms)
{
    struct Case {
        double value;
        const char *decimal;
        const char *compact;
    };
    // decimalText always keeps a fraction, so 2 is 2.0; compactDecimalText drops it and writes
    // negative zero as 0. Large values take exponent form, and 5/3 needs 17 digits to read back
    // exactly.
    const Case cases[] = {
        {2.0, "2.0", "2"},           {24.0, "24.0", "24"},
        {1.5, "1.5", "1.5"},         {5.0 / 3.0, "1.6666666666666667", "1.6666666666666667"},
        {-0.0, "-0.0", "0"},         {0.1, "0.1", "0.1"},
        {1e300, "1e+300", "1e+300"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(decimalText(c.value), c.decimal);
        EXPECT_EQ(compactDecimalText(c.value), c.compact);
        // The compact text must read back to the same double; -0.0 compares equal to 0 here.
        EXPECT_EQ(std::stod(compactDecimalText(c.value)), c.value);
    }
}

TEST(NumberText, parsesLikeTheCLibraryConsumingTheWholeText)
{
    struct Case {
        const char *text;
        std::optional<double> value;
    };
    // Hex and exponent forms pass as in the C library; any leading or trailing space, a comma
    // decimal or trailing letters refuse the whole text.
    const Case cases[] = {
        {"120", 120.0},       {"+1.5", 1.5},         {"-2", -2.0},          {"0x10", 16.0},
        {"1e3", 1000.0},      {"", std::nullopt},    {" 1", std::nullopt},  {"\t1", std::nullopt},
        {"1 ", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseCNumber(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(*parseCNumber("inf")));
    // The words inf and nan are also taken, giving infinity and NaN.
    EXPECT_TRUE(std::isnan(*parseCNumber("nan")));
}

TEST(DateText, internetDatesAreUtcWholeSeconds)
{
    // The 750 milliseconds are dropped in the written text, so parsing it back gives whole
    // seconds.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1740853205750LL, QTimeZone::utc());
    EXPECT_EQ(internetDateText(instant), QStringLiteral("2025-03-01T18:20:05Z"));
    const auto parsed = parseInternetDate(QStringLiteral("2025-03-01T18:20:05Z"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toMSecsSinceEpoch(), 1740853205000LL);
    // Refused: no Z, a space for T, month 13, fractional seconds, an offset, and empty text.
    for (const char *bad : {"2025-03-01T18:20:05", "2025-03-01 18:20:05Z", "2025-13-01T18:20:05Z",
                            "2025-03-01T18:20:05.5Z", "2025-03-01T18:20:05+01:00", ""})
        EXPECT_FALSE(parseInternetDate(QString::fromLatin1(bad))) << bad;
}

TEST(DateText, referenceSecondsCountFrom2001)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(referenceSeconds(reference), 0.0);
    EXPECT_EQ(referenceSeconds(reference.addSecs(90)), 90.0);
    EXPECT_EQ(fromReferenceSeconds(90.0), reference.addSecs(90));
    // NaN and a count too large to represent give an invalid date rather than a clamped one.
    EXPECT_FALSE(fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(fromReferenceSeconds(1e300).isValid());
}

TEST(DateText, readsUtcTimesThatFallInALocalDaylightSavingGap)
{
    // 02:30 on 30 March 2025 does not exist as Berlin wall-clock time, but is a fine UTC instant.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library reread TZ, so local-time conversions during parsing use that zone.
    tzset();
    const auto parsed = parseInternetDate(QStringLiteral("2025-03-30T02:30:00Z"));
    // TZ is put back before any assertion, so a failure cannot leave the zone changed for later
    // tests.
    if (hadZone)
        qputenv("TZ", savedZone);
    else
        qunsetenv("TZ");
    tzset();
    ASSERT_TRUE(parsed);
    // The instant must be exact; reading it as local wall-clock time in the gap would move it.
    EXPECT_EQ(parsed->toSecsSinceEpoch(), 1743301800);
}
