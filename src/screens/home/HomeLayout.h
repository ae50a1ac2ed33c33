#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// How the home page arranges itself in the size it is given: side by side ("A"), stacked with the
// preview scaled ("B"), or the copy alone ("C").
class HomeLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static bool isWide(double width, double height) { return width >= 980 && height >= 650; }
    Q_INVOKABLE static QString layout(double width, double height, bool hasFeatured);
    // Side padding of the stacked layout.
    Q_INVOKABLE static double stackedPadding(double width) { return width < 680 ? 22 : 34; }
    // Scale of the 470-point preview in the stacked layout, never above 1.
    Q_INVOKABLE static double previewScale(double width);
    // Side padding of the copy-alone layout.
    Q_INVOKABLE static double copyPadding(double width) { return width < 680 ? 22 : 40; }
    Q_INVOKABLE static bool compactCopy(double width) { return width < 900; }
    // The preview leans the other way for odd carousel positions.
    Q_INVOKABLE static double direction(int index) { return index % 2 != 0 ? -1.0 : 1.0; }
};

} // namespace brisola
