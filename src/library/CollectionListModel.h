#pragma once

#include "chart/BrizCollection.h"
#include "library/RecordListModel.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// A list of project folders for the folder grid; one row a folder, keyed by its id.
class CollectionListModel : public RecordListModel<BrizCollection> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Project folder lists come from the library store.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SummaryRole,
        UpdatedRole,
        TranscriptionCountRole,
        TagsRole,
        CoverURLRole,
        ProjectIDsRole,
    };
    Q_ENUM(Role)

    explicit CollectionListModel(QObject *parent = nullptr);

    int count() const { return rowCount(); }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The folder as the views read it: the role names as keys, the id as upper-case text and no
    // "coverURL" entry without a cover.
    static QVariantMap toVariantMap(const BrizCollection &folder);

Q_SIGNALS:
    void countChanged();

protected:
    QString keyOf(const BrizCollection &folder) const override;
    void countDidChange() override { Q_EMIT countChanged(); }
};

} // namespace brisola
