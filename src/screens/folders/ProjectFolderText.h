#pragma once

#include <QAbstractItemModel>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The texts of the folder page that are made from values: counts, dates and a row's second line.
class ProjectFolderText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // "1 transcription", else "<n> transcriptions" (0 included).
    Q_INVOKABLE static QString countText(qint64 count);
    // The abbreviated English date without time ("Dec 14, 2026"); empty for an invalid date.
    Q_INVOKABLE static QString updatedText(const QDateTime &date);
    // "<key> — <bpm> BPM", "--" standing for a missing tempo; the key as stored.
    Q_INVOKABLE static QString detailText(const QString &key, const QVariant &bpm);
    // Whether a folder list (roles "id", …) holds the folder with this id, and that folder's
    // roles as a map (empty when it does not).
    Q_INVOKABLE static bool containsID(const QAbstractItemModel *folders, const QString &id);
    Q_INVOKABLE static QVariantMap folderWithID(const QAbstractItemModel *folders, const QString &id);
};

} // namespace brisola
