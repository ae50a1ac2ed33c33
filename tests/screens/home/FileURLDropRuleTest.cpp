/*
 * Checks how a drop picks its location. firstLocalFile works on mime data, while
 * FileURLDropRule::accepts and location work on the URL lists that views pass in. Each table case
 * fills a fresh QMimeData and compares the chosen location with the expected one, or with none.
 * The second test shows that the view functions follow the same rule.
 */
#include "screens/home/FileURLDropRule.h"

#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;

TEST(FileURLDropRule, takesTheFirstLocalFileAndRefusesEverythingElse)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("one.wav"));
    const QString second = dir.filePath(QStringLiteral("two.mp3"));
    struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        std::optional<QString> expected;
    };
    // Non-local URLs are skipped, not treated as the end of the search: in "web link then file"
    // the file still wins. Text alone never counts, and empty data gives no location.
    const Case cases[] = {
        {"two files",
         [&](QMimeData &d) {
             d.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
         },
         first},
        {"plain text", [&](QMimeData &d) { d.setText(first); }, std::nullopt},
        {"web link", [](QMimeData &d) { d.setUrls({QUrl(QStringLiteral("https://example.com/song.mp3"))}); },
         std::nullopt},
        {"web link then file",
         [&](QMimeData &d) {
             d.setUrls({QUrl(QStringLiteral("http://example.com/a.wav")), QUrl::fromLocalFile(second)});
         },
         second},
        // Folders and other files are passed on: the store decides.
        {"folder", [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(dir.path())}); }, dir.path()},
        {"pdf",
         [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.pdf")))}); },
         dir.filePath(QStringLiteral("x.pdf"))},
        {"nothing", [](QMimeData &) {}, std::nullopt},
    };
    for (const Case &c : cases) {
        // A fresh QMimeData for each case keeps URLs or text from one case out of the next.
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(firstLocalFile(data), c.expected) << c.name;
    }
}

TEST(FileURLDropRule, answersTheViewsWithTheSameRule)
{
    // This is the QVariantList form that QML hands over. A web link is refused and gives an empty
    // location.
    const QVariantList web{QUrl(QStringLiteral("https://example.com/a.mp3"))};
    EXPECT_FALSE(FileURLDropRule::accepts(web));
    EXPECT_TRUE(FileURLDropRule::location(web).isEmpty());
    const QVariantList files{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.wav")),
                             QUrl::fromLocalFile(QStringLiteral("/tmp/c.wav"))};
    EXPECT_TRUE(FileURLDropRule::accepts(files));
    // A path with a space comes back unchanged, and the first of the two local files is chosen.
    EXPECT_EQ(FileURLDropRule::location(files), QUrl::fromLocalFile(QStringLiteral("/tmp/a b.wav")));
}
