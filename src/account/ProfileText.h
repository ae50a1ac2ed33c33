#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// What the profile card derives from the account: the initials and the photo address it may load.
class ProfileText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The first character (as the reader sees it) of each of the first two words split at spaces,
    // upper-cased; "BZ" when there is none.
    Q_INVOKABLE static QString initials(const QString &displayName);
    // The photo address when it is an http or https address with a host; an empty URL otherwise,
    // so that no other scheme (a local file, a resource) reaches the image loader.
    Q_INVOKABLE static QUrl avatarSource(const QVariant &photoURL);
};

} // namespace brisola
