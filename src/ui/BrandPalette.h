/*
 * Exposes the palette to QML as read-only CONSTANT properties of a singleton named Brand, each
 * backed by a static getter in BrandPalette.cpp.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The brand colours for QML (`Brand.accent`, …), read from the one palette in render/Brand.h.
class BrandPalette : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Brand)
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor signal READ signal CONSTANT)
    Q_PROPERTY(QColor electricBlue READ electricBlue CONSTANT)
    Q_PROPERTY(QColor coral READ coral CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor midnight READ midnight CONSTANT)
    Q_PROPERTY(QColor deepSurface READ deepSurface CONSTANT)
    Q_PROPERTY(QColor soft READ soft CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor appBackground READ appBackground CONSTANT)
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)

public:
    using QObject::QObject;

    // Static, so C++ can call them without an instance; the properties are CONSTANT and have no
    // notify signal, so each getter must keep returning the same colour or QML bindings will miss
    // the change.
    static QColor accent();
    static QColor signal();
    static QColor electricBlue();
    static QColor coral();
    static QColor ink();
    static QColor midnight();
    static QColor deepSurface();
    static QColor soft();
    static QColor line();
    static QColor appBackground();
    static QColor canvas();
};

} // namespace brisola
