#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The chart name as the name field keeps it: at most 25 user-perceived characters, without line
// ends or leading white space. A trailing space survives while the user types (so words can be
// typed one after another) and goes when editing ends or the name is used.
class ChartNameRule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static constexpr int limit = 25;
    static constexpr int counterThreshold = 6;

    // Applied on every keystroke or paste.
    Q_INVOKABLE static QString typing(const QString &text);
    // Applied when editing ends and whenever the name is read for use.
    Q_INVOKABLE static QString finished(const QString &text);
    // Number of user-perceived characters (grapheme clusters).
    Q_INVOKABLE static int length(const QString &text);
    Q_INVOKABLE static int remaining(const QString &text) { return limit - length(text); }
    Q_INVOKABLE static bool showsCounter(const QString &text) { return remaining(text) <= counterThreshold; }
    Q_INVOKABLE static bool atLimit(const QString &text) { return remaining(text) <= 0; }
};

} // namespace brisola
