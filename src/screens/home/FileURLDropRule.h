#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QMimeData;

namespace brisola {

// What a drop on an audio drop zone delivers: the first local file location it carries. Other
// schemes (web links) and plain text carry no location, so the drop is refused. Whether the file
// is usable audio is for the receiver to decide.
std::optional<QString> firstLocalFile(const QMimeData &data);
std::optional<QString> firstLocalFile(const QList<QUrl> &urls);

// The same rule for the drop zones' QML.
class FileURLDropRule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The drop's URLs as QML hands them over (drag.urls / drop.urls).
    Q_INVOKABLE static bool accepts(const QVariant &urls);
    // The file URL to hand on, or an empty URL when the drop carries none.
    Q_INVOKABLE static QUrl location(const QVariant &urls);
};

} // namespace brisola
