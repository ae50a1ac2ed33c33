#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The art name of an instrument: an exact, case-sensitive match, anything else "music".
class InstrumentArt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QString resource(const QString &instrumentName);
};

} // namespace brisola
