/*
 * Serves BrizCollection records to views from the rows held by RecordListModel. data answers one
 * row per role, and roleNames gives QML the names of those roles. toVariantMap builds the same
 * keyed view of a single folder for use outside the model.
 */
#include "library/CollectionListModel.h"

#include "core/UuidText.h"

namespace brisola {

CollectionListModel::CollectionListModel(QObject *parent) : RecordListModel<BrizCollection>(parent) {}

QString CollectionListModel::keyOf(const BrizCollection &folder) const
{
    return uuidText(folder.id);
}

QVariant CollectionListModel::data(const QModelIndex &index, int role) const
{
    // Only valid indexes of the flat list, which have no parent, reach the row lookup below, so
    // the cast and the index stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BrizCollection &folder = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    // Display text and the name role both give the folder name. Only the custom roles are listed
    // in roleNames.
    case Qt::DisplayRole:
    case NameRole:
        return folder.name;
    case IdRole:
        return uuidText(folder.id);
    case SummaryRole:
        return folder.summary;
    case UpdatedRole:
        return folder.updated;
    case TranscriptionCountRole:
        // The count is handed over as qlonglong, whatever its stored integer type.
        return static_cast<qlonglong>(folder.transcriptionCount);
    case TagsRole:
        return folder.tags;
    case CoverURLRole:
        // A folder with no cover gives an invalid QVariant, which QML reads as undefined.
        return folder.coverURL ? QVariant(*folder.coverURL) : QVariant();
    case ProjectIDsRole:
        return folder.projectIDs;
    default:
        return {};
    }
}

QHash<int, QByteArray> CollectionListModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {NameRole, "name"},
        {SummaryRole, "summary"},
        {UpdatedRole, "updated"},
        {TranscriptionCountRole, "transcriptionCount"},
        {TagsRole, "tags"},
        {CoverURLRole, "coverURL"},
        {ProjectIDsRole, "projectIDs"},
    };
}

QVariantMap CollectionListModel::toVariantMap(const BrizCollection &folder)
{
    QVariantMap map{
        {QStringLiteral("id"), uuidText(folder.id)},
        {QStringLiteral("name"), folder.name},
        {QStringLiteral("summary"), folder.summary},
        {QStringLiteral("updated"), folder.updated},
        {QStringLiteral("transcriptionCount"), static_cast<qlonglong>(folder.transcriptionCount)},
        {QStringLiteral("tags"), folder.tags},
        {QStringLiteral("projectIDs"), folder.projectIDs},
    };
    if (folder.coverURL)
        map.insert(QStringLiteral("coverURL"), *folder.coverURL);
    return map;
}

} // namespace brisola
