/*
 * Checks errorText, which turns a stored exception into text for the user: the message of an Error
 * or a standard exception, else the caller's fallback.
 */
#include "core/ErrorText.h"
#include "core/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace brisola;

TEST(ErrorText, showsTheThrownSentenceElseTheCallersFallback)
{
    const QString fallback = QStringLiteral("The chart could not be created");
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString expected;
    };
    // A message of only whitespace, a thrown value that is not an exception, and a null
    // exception_ptr all give the fallback.
    const Case cases[] = {
        {"our error", std::make_exception_ptr(Error(QStringLiteral("The disk is full."))),
         QStringLiteral("The disk is full.")},
        {"standard exception", std::make_exception_ptr(std::runtime_error("Bad tempo file")),
         QStringLiteral("Bad tempo file")},
        {"exception without a message", std::make_exception_ptr(std::runtime_error("  ")), fallback},
        {"something not an exception", std::make_exception_ptr(42), fallback},
        {"nothing thrown", std::exception_ptr(), fallback},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorText(c.error, fallback), c.expected) << c.name;
}
