#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// Where the settings page puts its cards: the 420-point profile card beside a column for the
// other two, when that column still holds the instrument grid at three 135-point tiles (12 apart)
// inside the card's 22-point padding; otherwise the three cards stacked.
class SettingsLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static constexpr double profileCardWidth = 420;
    static constexpr double cardGap = 22;
    static constexpr double columnMinimum = 3 * 135 + 2 * 12 + 2 * 22;

    // `width` is the width the cards may take (the page less its padding).
    Q_INVOKABLE static bool isWide(double width)
    {
        return width >= profileCardWidth + cardGap + columnMinimum;
    }
};

} // namespace brisola
