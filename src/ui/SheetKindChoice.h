#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// What the kind selector and the kind icon need of the chart kinds, by their text values
// ("Chart", "Vocal Chart", "Nashville Chart", "Drums").
class SheetKindChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList selectable READ selectable CONSTANT)

public:
    using QObject::QObject;

    // The kinds offered for choice, in menu order (the drum kind is not offered).
    static QStringList selectable();
    Q_INVOKABLE static bool isSelectable(const QString &kind);
    // The kind's place in selectable(), or -1.
    Q_INVOKABLE static int indexOf(const QString &kind);
    // The system symbol a kind is drawn with, or empty when it has art of its own.
    Q_INVOKABLE static QString symbol(const QString &kind);
    // The art name of a kind drawn from brand art ("voice", "drums"), else empty.
    Q_INVOKABLE static QString art(const QString &kind);
    // The symbol that stands in for missing art.
    Q_INVOKABLE static QString fallbackSymbol(const QString &kind);
};

} // namespace brisola
