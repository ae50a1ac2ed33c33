#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// Sets a size in QML pixels (= typographic points of the brand's type scale), fractions included.
void setPixelSizeF(QFont &font, double pixels);

// The brand type: "Sora-Bold" for the bold weight, "Sora-Light" for every other weight, with
// tracking −0.075 × size and line spacing −0.08 × size. Sizes are points, which are QML pixels.
class BrandFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    struct Metrics {
        QString face;
        double tracking = 0;
        double lineSpacing = 0;
        bool operator==(const Metrics &) const = default;
    };
    static Metrics metrics(double size, int weight);

    // The face at `size` with its tracking; the face's family when the font files are missing.
    Q_INVOKABLE static QFont font(double size, int weight);
    // A named face ("Sora-Bold") at `size`, without the modifier's tracking.
    Q_INVOKABLE static QFont face(const QString &postScriptName, double size);
    Q_INVOKABLE static double tracking(double size);
    // The height of one line for QML's fixed line height: the face's own line spacing plus the
    // brand's (negative) extra spacing.
    Q_INVOKABLE static double lineHeight(double size, int weight);
};

} // namespace brisola
