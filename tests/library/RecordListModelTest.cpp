/*
 * Checks how ProjectListModel applies a new list of records. When the new list keeps the surviving
 * records in their old order, the model updates in place by inserting, removing and changing rows.
 * When the order changes or an id repeats, it resets instead. Each step runs under a fatal model
 * tester and checks the records, the reset count, the countChanged signal and each row's title.
 * Worked examples: "abc" to "cba" and "aab" reset, while "ba" to "zbqa" keeps b before a and only
 * inserts. Setting an identical list returns false.
 */
#include "library/ProjectListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace brisola;

namespace {

std::vector<BrizProject> list(const QString &keys, const QString &changed = {})
{
    std::vector<BrizProject> records;
    // Each character becomes one record whose id is that character; listing a key in changed keeps
    // its id but alters its title, so a row whose content changed can be told apart from a new
    // row.
    for (const QChar key : keys) {
        BrizProject p;
        p.id = key;
        p.title = changed.contains(key) ? QStringLiteral("changed") : QString(key);
        records.push_back(p);
    }
    return records;
}

} // namespace

TEST(RecordListModel, replacesRowsInPlaceUnlessTheOrderChanges)
{
    struct Step {
        QString keys;
        QString changed;
        bool resets;
    };
    const Step steps[] = {
        {"abcdef", {}, false}, {"acf", {}, false}, {"abcdefg", {}, false}, {"xabcdefgy", "c", false},
        {"xy", {}, false},     {"", {}, false},    {"abc", {}, false},     {"cba", {}, true},
        {"aab", {}, true},     {"ab", {}, true},   {"ba", "a", true},      {"zbqa", {}, false},
    };
    ProjectListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const Step &step : steps) {
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy count(&model, &ProjectListModel::countChanged);
        const int before = model.count();
        const std::vector<BrizProject> next = list(step.keys, step.changed);
        model.setRecords(next);
        EXPECT_EQ(model.records(), next) << step.keys.toStdString();
        EXPECT_EQ(resets.count(), step.resets ? 1 : 0) << step.keys.toStdString();
        // countChanged fires only when the number of rows actually differs, as in "abcdefg" to
        // "xabcdefgy" but not "ab" to "ba".
        EXPECT_EQ(count.count(), before == model.count() ? 0 : 1) << step.keys.toStdString();
        for (int row = 0; row < model.count(); ++row)
            EXPECT_EQ(model.index(row).data(ProjectListModel::TitleRole).toString(), next[row].title);
    }
    EXPECT_FALSE(model.setRecords(list("zbqa")));
}
