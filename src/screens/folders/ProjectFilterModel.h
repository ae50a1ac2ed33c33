#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// A transcription list narrowed by a search text on title and artist (case-insensitive, after
// Unicode NFC on both sides, never trimmed) and by ids to leave out. The source is any model with
// the roles "id", "title" and "artist".
class ProjectFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    // Untyped, so a list of any model class binds to it from QML.
    Q_PROPERTY(QVariant source READ sourceVariant WRITE setSourceVariant NOTIFY sourceChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QStringList excludedIDs READ excludedIDs WRITE setExcludedIDs NOTIFY excludedIDsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit ProjectFilterModel(QObject *parent = nullptr);

    void setSource(QAbstractItemModel *source);
    QVariant sourceVariant() const { return QVariant::fromValue<QObject *>(sourceModel()); }
    void setSourceVariant(const QVariant &source);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QStringList excludedIDs() const { return m_excludedIDs; }
    void setExcludedIDs(const QStringList &ids);
    int count() const { return rowCount(); }

    // The row's id, or empty outside the list.
    Q_INVOKABLE QString idAt(int row) const;

    // The containment test of the folder searches.
    static bool matches(const QString &title, const QString &artist, const QString &query);

Q_SIGNALS:
    void sourceChanged();
    void queryChanged();
    void excludedIDsChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int roleOf(const QByteArray &name) const;
    void refilter();

    QString m_query;
    QString m_normalizedQuery;
    QStringList m_excludedIDs;
    int m_lastCount = 0;
};

} // namespace brisola
