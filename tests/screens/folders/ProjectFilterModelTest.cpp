/*
 * Tests the filter view that sits over a project list model, and the text helpers used for folder
 * rows. The filter tests load records into a ProjectListModel, attach it with setSource, and then
 * change the query or the excluded ids. They read the visible titles back row by row through
 * TitleRole. The text test calls the ProjectFolderText helpers directly and compares the strings
 * they return.
 */
#include "screens/folders/ProjectFilterModel.h"
#include "library/ProjectListModel.h"
#include "screens/folders/ProjectFolderText.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace brisola;

namespace {

// The id is "/l/" plus the title, so the exclusion test can name a record by id, for example
// "/l/One".
BrizProject song(const QString &title, const QString &artist)
{
    BrizProject p;
    p.id = QStringLiteral("/l/") + title;
    p.title = title;
    p.artist = artist;
    return p;
}

// Returns the titles in the filter's row order, so each expectation checks both which rows pass
// and the order they come in.
QStringList titles(const ProjectFilterModel &model)
{
    QStringList list;
    for (int row = 0; row < model.count(); ++row)
        list << model.index(row, 0).data(ProjectListModel::TitleRole).toString();
    return list;
}

} // namespace

TEST(ProjectFilterModel, searchesTitleAndArtistIgnoringCaseButNotSpacesOrAccents)
{
    ProjectListModel source;
    source.setRecords({song("blue in green", "miles"), song("So What", "the quintet"),
                       song(QString::fromUtf8("Caf\u00e9 Lento"), "duo"), song("Waltz", "Ann Lee")});
    ProjectFilterModel filter;
    filter.setSource(&source);
    // The query matches title or artist and ignores case. A decomposed é still finds the composed
    // one, but "Cafe" finds nothing, so accents are not stripped. Spaces are kept as typed: a lone
    // space matches all four rows because every title holds a space, and "what " with a trailing
    // space matches nothing.
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        {"", {"blue in green", "So What", QString::fromUtf8("Caf\u00e9 Lento"), "Waltz"}},
        {"BLUE", {"blue in green"}},
        {"MILES", {"blue in green"}},
        {"Quintet", {"So What"}},
        // Decomposed é finds the composed one.
        {QString::fromUtf8("CAFE\u0301"), {QString::fromUtf8("Caf\u00e9 Lento")}},
        {"Cafe", {}},
        {" ", {"blue in green", "So What", QString::fromUtf8("Caf\u00e9 Lento"), "Waltz"}},
        {"what ", {}},
        {"zzz", {}},
    };
    // One filter serves every case, so each setQuery must replace the previous result rather than
    // narrow it further.
    for (const auto &c : cases) {
        filter.setQuery(c.query);
        EXPECT_EQ(titles(filter), c.expected) << c.query.toStdString();
    }
}

TEST(ProjectFilterModel, leavesOutExcludedIdsAndFollowsItsSource)
{
    ProjectListModel source;
    source.setRecords({song("One", "a"), song("Two", "b")});
    ProjectFilterModel filter;
    filter.setSource(&source);
    // The count goes 2 to 1 when "One" is excluded, then 1 to 2 when "Three" arrives, which gives
    // exactly two emissions.
    QSignalSpy counts(&filter, &ProjectFilterModel::countChanged);
    filter.setExcludedIDs({"/l/One"});
    EXPECT_EQ(titles(filter), QStringList{"Two"});
    EXPECT_EQ(filter.idAt(0), "/l/Two");
    // Asking for a row past the end gives an empty id.
    EXPECT_EQ(filter.idAt(1), "");
    // New source records are filtered with the existing exclusion set, so "One" stays hidden.
    source.setRecords({song("One", "a"), song("Two", "b"), song("Three", "c")});
    EXPECT_EQ(titles(filter), (QStringList{"Two", "Three"}));
    EXPECT_EQ(filter.count(), 2);
    EXPECT_EQ(counts.count(), 2);
}

TEST(ProjectFolderText, countsDatesAndRowDetails)
{
    EXPECT_EQ(ProjectFolderText::countText(0), "0 transcriptions");
    EXPECT_EQ(ProjectFolderText::countText(1), "1 transcription");
    EXPECT_EQ(ProjectFolderText::countText(12), "12 transcriptions");
    // The time is noon in the local zone, so the calendar day stays the same in any zone.
    const QDateTime noon(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::systemTimeZone());
    EXPECT_EQ(ProjectFolderText::updatedText(noon), "Mar 7, 2026");
    EXPECT_EQ(ProjectFolderText::updatedText(QDateTime()), "");
    // The key and the BPM are joined by an em dash. A null BPM variant shows as "--".
    EXPECT_EQ(ProjectFolderText::detailText("Am", QVariant(qlonglong(96))),
              QString::fromUtf8("Am \u2014 96 BPM"));
    EXPECT_EQ(ProjectFolderText::detailText("--", QVariant()), QString::fromUtf8("-- \u2014 -- BPM"));
}
