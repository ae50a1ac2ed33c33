/*
 * Formats folder-page values as display text, and finds a folder row by id in any list model that
 * has an "id" role.
 */
#include "screens/folders/ProjectFolderText.h"

#include <QLocale>

namespace brisola {

QString ProjectFolderText::countText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 transcription")
                      : QString::number(count) + QStringLiteral(" transcriptions");
}

QString ProjectFolderText::updatedText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // A fixed US English locale keeps the month abbreviations the same whatever the system
    // language. The date is taken after conversion to local time, so a UTC timestamp near midnight
    // shows the local calendar day.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(date.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

QString ProjectFolderText::detailText(const QString &key, const QVariant &bpm)
{
    bool ok = false;
    // ok stays false for an invalid, null or non-numeric tempo, which prints "--". Key "A minor"
    // with tempo 120 gives "A minor — 120 BPM".
    const qlonglong value = bpm.isValid() && !bpm.isNull() ? bpm.toLongLong(&ok) : 0;
    return key + QStringLiteral(" \u2014 ") + (ok ? QString::number(value) : QStringLiteral("--")) +
           QStringLiteral(" BPM");
}

} // namespace brisola

namespace brisola {

QVariantMap ProjectFolderText::folderWithID(const QAbstractItemModel *folders, const QString &id)
{
    if (!folders || id.isEmpty())
        return {};
    const QHash<int, QByteArray> roles = folders->roleNames();
    const int idRole = roles.key("id", -1);
    // Scans the top-level rows in column 0 and returns the first match, with each role name as a
    // key of the map.
    for (int row = 0; row < folders->rowCount(); ++row) {
        const QModelIndex index = folders->index(row, 0);
        if (folders->data(index, idRole).toString() != id)
            continue;
        QVariantMap map;
        for (auto it = roles.begin(); it != roles.end(); ++it)
            map.insert(QString::fromUtf8(it.value()), folders->data(index, it.key()));
        return map;
    }
    return {};
}

bool ProjectFolderText::containsID(const QAbstractItemModel *folders, const QString &id)
{
    return !folderWithID(folders, id).isEmpty();
}

} // namespace brisola
