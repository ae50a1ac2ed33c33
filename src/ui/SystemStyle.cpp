/*
 * Maps each text style to a fixed size and weight on top of the application's default font, and
 * returns the few fixed colours the screens use. Each call builds its value afresh, and nothing is
 * stored.
 */
#include "ui/SystemStyle.h"

#include "ui/BrandFont.h"

#include <QGuiApplication>

namespace brisola {

double SystemStyle::pointSize(Style style)
{
    switch (style) {
    case Style::Caption2:
    case Style::Caption:
        return 10;
    case Style::Callout:
        return 12;
    case Style::Headline:
    case Style::Body:
        return 13;
    case Style::Title3:
        return 15;
    case Style::Title2:
        return 17;
    case Style::Title:
        return 22;
    case Style::LargeTitle:
        return 26;
    }
    // Reached only for a value outside the enumerators, and it falls back to the body size.
    return 13;
}

QFont SystemStyle::system(double size, int weight)
{
    // The application font supplies the family; only the weight and size are replaced.
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::Weight(weight));
    setPixelSizeF(font, size);
    return font;
}

QFont SystemStyle::font(Style style)
{
    // Headline is the one style the platform sets bold by default.
    return system(pointSize(style), style == Style::Headline ? QFont::Bold : QFont::Normal);
}

QColor SystemStyle::label()
{
    return QColor::fromRgbF(0, 0, 0, 0.85f);
}
QColor SystemStyle::secondaryLabel()
{
    return QColor::fromRgbF(0, 0, 0, 0.5f);
}
QColor SystemStyle::green()
{
    return QColor(40, 205, 65);
}
QColor SystemStyle::orange()
{
    return QColor(255, 149, 0);
}
QColor SystemStyle::background()
{
    return QColor(Qt::white);
}

} // namespace brisola
