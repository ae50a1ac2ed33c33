/*
 * Checks TempoFile's static helpers for tempo JSON: strict and lenient lists of times, where a
 * duration is taken from, splitting a time signature, whole-number parsing and which documents
 * parse accepts.
 */
#include "chart/TempoFile.h"

#include <gtest/gtest.h>

#include <limits>

using namespace brisola;
using nlohmann::json;

TEST(TempoFile, narrowReadingTakesOnlyNumericTOfObjectLists)
{
    // A null pointer, or a list holding any non-object, gives no times at all rather than the
    // readable part.
    EXPECT_EQ(TempoFile::objectTimes(nullptr), std::vector<double>{});
    const json mixed = json::parse(R"([{"t":1}, 2])");
    EXPECT_EQ(TempoFile::objectTimes(&mixed), std::vector<double>{});
    // objectTimes keeps only numeric "t" values, dropping the text "3" and the "time" key, while
    // lenientTimes takes both.
    const json objects = json::parse(R"([{"t":2}, {"t":"3"}, {"time":4}, {"t":1}])");
    EXPECT_EQ(TempoFile::objectTimes(&objects), (std::vector<double>{2, 1})); // file order, nothing sorted
    EXPECT_EQ(TempoFile::lenientTimes(&objects), (std::vector<double>{2, 3, 4, 1}));
}

TEST(TempoFile, durationComesFromPayloadThenTopLevel)
{
    const json file = json::parse(R"({"initial":{"duration":"12.5"},"duration":30})");
    // With true the duration under "initial" wins even as numeric text; a negative duration gives
    // nothing.
    EXPECT_EQ(TempoFile::duration(file, true), 12.5);
    EXPECT_EQ(TempoFile::duration(file, false), 30.0); // a numeric text counts only for the beat grid
    EXPECT_EQ(TempoFile::duration(json::parse(R"({"duration":-1})"), true), std::nullopt);
    const json notAnObject = json::parse(R"({"initial":3,"beats":[1]})");
    // payload falls back to the whole document when "initial" is not an object.
    EXPECT_EQ(&TempoFile::payload(notAnObject), &notAnObject);
}

TEST(TempoFile, signatureAndWholeNumberRules)
{
    // Empty pieces from leading, doubled or trailing slashes are dropped.
    EXPECT_EQ(TempoFile::signaturePieces("//3//4/"), (std::vector<std::string_view>{"3", "4"}));
    EXPECT_EQ(TempoFile::wholeNumber("-12"), -12);
    EXPECT_EQ(TempoFile::wholeNumber("+7"), 7);
    // The whole long long range is accepted, its minimum included; one past the maximum, spaces,
    // decimals and hex are refused.
    EXPECT_EQ(TempoFile::wholeNumber("-9223372036854775808"), std::numeric_limits<long long>::min());
    for (const char *refused : {"", "+", " 3", "3 ", "3.0", "0x10", "9223372036854775808"})
        EXPECT_EQ(TempoFile::wholeNumber(refused), std::nullopt) << refused;
}

TEST(TempoFile, parseRefusesBareScalarsButKeepsArrays)
{
    EXPECT_THROW(TempoFile::parse("\"text\""), json::parse_error);
    EXPECT_THROW(TempoFile::parse(""), json::parse_error);
    EXPECT_TRUE(TempoFile::parse("[]").is_array());
}
