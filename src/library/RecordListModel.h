#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>

#include <vector>

namespace brisola {

// A list model over plain records with a text key. Replacing the list moves only the rows that
// changed when the kept records stay in the same order (a search keystroke, a rescan), so views
// keep their scroll position and current item; any reordering resets the model.
template <class Record> class RecordListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    const std::vector<Record> &records() const { return m_rows; }

    // Returns whether anything changed.
    bool setRecords(std::vector<Record> next)
    {
        if (next == m_rows)
            return false;
        const auto oldCount = m_rows.size();
        if (!canMoveRowsInPlace(next)) {
            beginResetModel();
            m_rows = std::move(next);
            endResetModel();
        } else {
            replaceInPlace(std::move(next));
        }
        if (m_rows.size() != oldCount)
            countDidChange();
        return true;
    }

protected:
    virtual QString keyOf(const Record &record) const = 0;
    virtual void countDidChange() = 0;

    std::vector<Record> m_rows;

private:
    bool canMoveRowsInPlace(const std::vector<Record> &next) const
    {
        QHash<QString, int> nextKeys;
        nextKeys.reserve(static_cast<qsizetype>(next.size()));
        for (const Record &record : next) {
            if (nextKeys.contains(keyOf(record)))
                return false;
            nextKeys.insert(keyOf(record), 0);
        }
        QHash<QString, int> oldKeys;
        oldKeys.reserve(static_cast<qsizetype>(m_rows.size()));
        for (const Record &record : m_rows) {
            if (oldKeys.contains(keyOf(record)))
                return false;
            oldKeys.insert(keyOf(record), 0);
        }
        // The records present before and after must keep their relative order.
        std::size_t n = 0;
        for (const Record &record : m_rows) {
            const QString key = keyOf(record);
            if (!nextKeys.contains(key))
                continue;
            while (n < next.size() && !oldKeys.contains(keyOf(next[n])))
                ++n;
            if (n == next.size() || keyOf(next[n]) != key)
                return false;
            ++n;
        }
        return true;
    }

    void replaceInPlace(std::vector<Record> next)
    {
        QHash<QString, int> nextKeys;
        for (const Record &record : next)
            nextKeys.insert(keyOf(record), 0);
        // Remove the rows that go, from the end, one contiguous run at a time.
        int row = static_cast<int>(m_rows.size()) - 1;
        while (row >= 0) {
            if (nextKeys.contains(keyOf(m_rows[row]))) {
                --row;
                continue;
            }
            int first = row;
            while (first > 0 && !nextKeys.contains(keyOf(m_rows[first - 1])))
                --first;
            beginRemoveRows({}, first, row);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
            endRemoveRows();
            row = first - 1;
        }
        // Insert the new rows in runs and refresh the kept ones that changed.
        std::size_t i = 0;
        while (i < next.size()) {
            if (i < m_rows.size() && keyOf(m_rows[i]) == keyOf(next[i])) {
                if (!(m_rows[i] == next[i])) {
                    m_rows[i] = std::move(next[i]);
                    const QModelIndex index = this->index(static_cast<int>(i));
                    Q_EMIT dataChanged(index, index);
                }
                ++i;
                continue;
            }
            std::size_t end = i;
            const QString keep = i < m_rows.size() ? keyOf(m_rows[i]) : QString();
            while (end < next.size() && (i >= m_rows.size() || keyOf(next[end]) != keep))
                ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i),
                          std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(i)),
                          std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
            endInsertRows();
            i = end;
        }
    }
};

} // namespace brisola
