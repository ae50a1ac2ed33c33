/*
 * Checks how the web engine's Chromium flags are prepared. withoutSandbox appends --no-sandbox to
 * a flag string unless that exact word is already there. prepare writes the result into
 * QTWEBENGINE_CHROMIUM_FLAGS only for the superuser, and returns a one-line note only when it
 * changed the variable.
 */
#include "app/WebEngineStartup.h"

#include <gtest/gtest.h>

using namespace brisola;

TEST(WebEngineStartup, rootGetsNoSandboxAddedOnceAndKeepsTheFlagsAlreadyGiven)
{
    // Trailing blanks are dropped before the flag is appended, while inner spacing is kept, and a
    // tab separates words just as a space does. "--no-sandboxing" shows that a match must be the
    // whole word, not a prefix.
    const struct {
        const char *given;
        const char *expected;
    } cases[] = {
        {"", "--no-sandbox"},
        {"  ", "--no-sandbox"},
        {"--disable-gpu", "--disable-gpu --no-sandbox"},
        {"--disable-gpu  --lang=en ", "--disable-gpu  --lang=en --no-sandbox"},
        {"--no-sandbox --disable-gpu", "--no-sandbox --disable-gpu"},
        {"--disable-gpu\t--no-sandbox", "--disable-gpu\t--no-sandbox"},
        {"--no-sandboxing", "--no-sandboxing --no-sandbox"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebEngineStartup::withoutSandbox(c.given), QByteArray(c.expected)) << c.given;
}

TEST(WebEngineStartup, onlyTheSuperuserChangesTheEnvironmentAndIsToldOnce)
{
    // The variable belongs to the whole process, so its earlier value, or its absence (a null
    // array), is saved here and put back at the end.
    const QByteArray saved = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")
                                 ? qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")
                                 : QByteArray();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");

    EXPECT_TRUE(WebEngineStartup::prepare(false).isEmpty());
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--disable-gpu"));

    const QString note = WebEngineStartup::prepare(true);
    EXPECT_TRUE(note.contains(QStringLiteral("--no-sandbox"))) << note.toStdString();
    EXPECT_FALSE(note.contains(QLatin1Char('\n')));
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--disable-gpu --no-sandbox"));
    // A second superuser call finds the flag already present, so it changes nothing and returns no
    // note.
    EXPECT_TRUE(WebEngineStartup::prepare(true).isEmpty());

    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // With the variable unset, the flag on its own becomes its value.
    EXPECT_FALSE(WebEngineStartup::prepare(true).isEmpty());
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--no-sandbox"));
    if (saved.isNull())
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    else
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
}
