/*
 * Narrows a source list model by excluded ids and by a case-insensitive substring match of the
 * query against the title and artist roles. Roles are looked up by name in the source's role names
 * at each use, so any model with "id", "title" and "artist" roles works. Setting the query or the
 * excluded ids re-runs the filter. The constructor's connections turn row changes into a
 * countChanged that fires only when the visible row count really differs.
 */
#include "screens/folders/ProjectFilterModel.h"

namespace brisola {

ProjectFilterModel::ProjectFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Remembers the last reported count, so a signal with no net change, such as a refilter that
    // keeps the same rows, emits nothing.
    const auto recount = [this] {
        if (rowCount() == m_lastCount)
            return;
        m_lastCount = rowCount();
        Q_EMIT countChanged();
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, recount);
    connect(this, &QAbstractItemModel::rowsRemoved, this, recount);
    connect(this, &QAbstractItemModel::modelReset, this, recount);
    connect(this, &QAbstractItemModel::layoutChanged, this, recount);
}

void ProjectFilterModel::setSourceVariant(const QVariant &source)
{
    // Anything that is not a QAbstractItemModel becomes a null pointer and so clears the source.
    setSource(qobject_cast<QAbstractItemModel *>(source.value<QObject *>()));
}

void ProjectFilterModel::setSource(QAbstractItemModel *source)
{
    if (source == sourceModel())
        return;
    setSourceModel(source);
    Q_EMIT sourceChanged();
}

void ProjectFilterModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // The NFC form is what filterAcceptsRow hands to matches; the query is never trimmed, so a
    // trailing space must match a space in the title or artist.
    m_normalizedQuery = query.normalized(QString::NormalizationForm_C);
    Q_EMIT queryChanged();
    refilter();
}

void ProjectFilterModel::setExcludedIDs(const QStringList &ids)
{
    if (ids == m_excludedIDs)
        return;
    m_excludedIDs = ids;
    Q_EMIT excludedIDsChanged();
    refilter();
}

void ProjectFilterModel::refilter()
{
    invalidateFilter();
}

QString ProjectFilterModel::idAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // roleOf gives the source's role number for "id", which the proxy passes through to the source
    // row.
    return data(index(row, 0), roleOf("id")).toString();
}

bool ProjectFilterModel::matches(const QString &title, const QString &artist, const QString &query)
{
    if (query.isEmpty())
        return true;
    const QString needle = query.normalized(QString::NormalizationForm_C);
    return title.normalized(QString::NormalizationForm_C).contains(needle, Qt::CaseInsensitive) ||
           artist.normalized(QString::NormalizationForm_C).contains(needle, Qt::CaseInsensitive);
}

int ProjectFilterModel::roleOf(const QByteArray &name) const
{
    const QAbstractItemModel *source = sourceModel();
    return source ? source->roleNames().key(name, -1) : -1;
}

bool ProjectFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    const QModelIndex row = source->index(sourceRow, 0, sourceParent);
    // An excluded id drops the row even when it would match the query.
    if (!m_excludedIDs.isEmpty() && m_excludedIDs.contains(source->data(row, roleOf("id")).toString()))
        return false;
    if (m_query.isEmpty())
        return true;
    return matches(source->data(row, roleOf("title")).toString(),
                   source->data(row, roleOf("artist")).toString(), m_normalizedQuery);
}

} // namespace brisola
