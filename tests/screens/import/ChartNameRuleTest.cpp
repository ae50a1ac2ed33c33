#include "screens/import/ChartNameRule.h"

#include <gtest/gtest.h>

using namespace brisola;

namespace {

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(ChartNameRule, keepsTheNameWithinItsRulesWhileTypingAndWhenFinished)
{
    const QString family = QString::fromUtf8(
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // 👨‍👩‍👧
    const QString nbsp = QString(QChar(0x00A0));
    struct Case {
        QString input, typing, finished;
    };
    const Case cases[] = {
        // A padded paste loses its line ends and leading space at once, its trailing space at the end.
        {" \n Blue Bossa \n", "Blue Bossa ", "Blue Bossa"},
        // Typed letter by letter, the space between two words survives.
        {"Blue ", "Blue ", "Blue"},
        {"Blue B", "Blue B", "Blue B"},
        {repeated("a", 30), repeated("a", 25), repeated("a", 25)},
        // A 25th character that is a space is kept while typing and trimmed at the end.
        {repeated("b", 24) + " tail", repeated("b", 24) + " ", repeated("b", 24)},
        {"   \t ", "", ""},
        {"\n\r\n", "", ""},
        {"a\nb", "ab", "ab"},
        // An emoji of several code points is one character.
        {repeated(family, 30), repeated(family, 25), repeated(family, 25)},
        // No-break spaces count as white space at either end and stay inside.
        {nbsp + "Tune" + nbsp, "Tune" + nbsp, "Tune"},
        {"A" + nbsp + "B", "A" + nbsp + "B", "A" + nbsp + "B"},
        // Line and paragraph separators are line ends.
        {QString(QChar(0x2028)) + "X" + QChar(0x2029), "X", "X"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChartNameRule::typing(c.input), c.typing) << c.input.toStdString();
        EXPECT_EQ(ChartNameRule::finished(c.input), c.finished) << c.input.toStdString();
    }
}

TEST(ChartNameRule, countsUserPerceivedCharactersForTheCounter)
{
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    EXPECT_EQ(ChartNameRule::length(QString()), 0);
    EXPECT_EQ(ChartNameRule::length(family), 1);
    EXPECT_EQ(ChartNameRule::length(QStringLiteral("e\u0301")), 1);
    EXPECT_FALSE(ChartNameRule::showsCounter(repeated("x", 18)));
    EXPECT_TRUE(ChartNameRule::showsCounter(repeated("x", 19)));
    EXPECT_EQ(ChartNameRule::remaining(repeated("x", 19)), 6);
    EXPECT_FALSE(ChartNameRule::atLimit(repeated("x", 24)));
    EXPECT_TRUE(ChartNameRule::atLimit(repeated(family, 25)));
}
