/*
 * Checks engine error texts, how EngineError differs from other failures, and the strict JSON form
 * of a section.
 */
#include "engine/EngineError.h"
#include "engine/EngineSection.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace brisola;

TEST(EngineError, descriptionFallsBackOnlyForAnEmptyServerText)
{
    struct Case {
        EngineError error;
        QString description;
    };
    // Only an empty text falls back, and only for serverUnavailable: a single space is kept, and
    // renderFailed with no text stays empty.
    const Case cases[] = {
        {EngineError::serverUnavailable(QString()), QStringLiteral("Could not start the local engine")},
        {EngineError::serverUnavailable(QStringLiteral(" ")), QStringLiteral(" ")},
        {EngineError::serverUnavailable(QStringLiteral("port in use")), QStringLiteral("port in use")},
        {EngineError::renderFailed(QString()), QString()},
        {EngineError::renderFailed(QStringLiteral("Render failed")), QStringLiteral("Render failed")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.text(), c.description);
        // what() gives the same text as UTF-8.
        EXPECT_EQ(QString::fromUtf8(c.error.what()), c.description);
    }
}

TEST(EngineError, otherFailuresStayDistinctFromEngineErrors)
{
    // EngineError is caught first, so if EngineDecodingError derived from it this handler would
    // fail the test before the EngineFailure handler ran.
    try {
        throw EngineDecodingError(QStringLiteral("the key \"mscx\" is missing or not a string"));
    } catch (const EngineError &) {
        FAIL() << "a decoding failure is not an engine error";
    } catch (const EngineFailure &failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("mscx")));
    }
}

TEST(EngineSection, decodesOnlyTheStrictForm)
{
    using nlohmann::json;
    // Extra keys such as "confidence" are ignored, and an integer start reads as 12.0.
    const auto decoded =
        EngineSection::fromJson(json::parse(R"({"start": 12, "title": "Chorus", "confidence": 0.4})"));
    EXPECT_EQ(decoded, (EngineSection{12.0, QStringLiteral("Chorus")}));

    // A quoted start, a missing start, a null title, a differently cased key and an array each
    // throw.
    for (const char *bad :
         {R"({"start": "12", "title": "Chorus"})", R"({"title": "Chorus"})", R"({"start": 1, "title": null})",
          R"({"Start": 1, "title": "A"})", R"([1, "A"])"}) {
        EXPECT_THROW(EngineSection::fromJson(json::parse(bad)), EngineDecodingError) << bad;
    }
}

TEST(EngineSection, equalityNeedsStartAndTitle)
{
    EXPECT_NE((EngineSection{1.0, QStringLiteral("A")}), (EngineSection{1.0, QStringLiteral("B")}));
    EXPECT_NE((EngineSection{1.0, QStringLiteral("A")}), (EngineSection{2.0, QStringLiteral("A")}));
}
