#include "ui/BrandFont.h"

#include "render/FontRegistry.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

namespace brisola {

void setPixelSizeF(QFont &font, double pixels)
{
    // QFont's pixel size is whole; a point size at the screen's logical resolution keeps 12.5 exact.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(pixels > 0 ? pixels * 72.0 / dpi : 1.0);
}

BrandFont::Metrics BrandFont::metrics(double size, int weight)
{
    return {weight == QFont::Bold ? QStringLiteral("Sora-Bold") : QStringLiteral("Sora-Light"), -0.075 * size,
            -0.08 * size};
}

QFont BrandFont::face(const QString &postScriptName, double size)
{
    QFont font;
    if (auto registered = FontRegistry::shared().font(postScriptName, size)) {
        font = *registered;
    } else {
        // Without the font files, keep the brand weight on whatever family the system has.
        font.setFamilies({QStringLiteral("Sora")});
        font.setWeight(postScriptName.endsWith(QLatin1String("-Bold")) ? QFont::Bold : QFont::Light);
    }
    setPixelSizeF(font, size);
    return font;
}

QFont BrandFont::font(double size, int weight)
{
    const Metrics m = metrics(size, weight);
    QFont f = face(m.face, size);
    f.setLetterSpacing(QFont::AbsoluteSpacing, m.tracking);
    return f;
}

double BrandFont::tracking(double size)
{
    return metrics(size, QFont::Normal).tracking;
}

double BrandFont::lineHeight(double size, int weight)
{
    const QFont f = font(size, weight);
    return QFontMetricsF(f).lineSpacing() + metrics(size, weight).lineSpacing;
}

} // namespace brisola
