#pragma once

#include "core/ResourceLocator.h"

#include <QFont>
#include <QFontDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QString>

#include <vector>

namespace brisola::test {

// A staff system as an engraver prints it, in page points with y up: five staff lines from left
// to right, barlines at the given x, and noteheads or rests (music-font code points) at given x.
struct NotationSystem {
    double bottom = 600;
    double left = 60;
    double right = 540;
    std::vector<double> barlines{};
    struct Glyph {
        double x = 0;
        char16_t codePoint = 0xE0A4; // black notehead; 0xE4E5 is a quarter rest
    };
    std::vector<Glyph> glyphs{};
};

inline constexpr double notationStaffHeight = 24;
inline constexpr double notationPageWidth = 595;
inline constexpr double notationPageHeight = 842;

inline QString musicFontFamily()
{
    static const QString family = [] {
        const std::optional<QString> font =
            brisola::ResourceLocator::standard().path(QStringLiteral("MUSIC_FONTS/leland/Leland.otf"));
        const int id = font ? QFontDatabase::addApplicationFont(*font) : -1;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    return family;
}

// Writes the pages with QPdfWriter: lines are stroked with a pen, glyphs are text in the music font.
inline bool writeNotationPdf(const QString &path, const std::vector<std::vector<NotationSystem>> &pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(notationPageWidth, notationPageHeight), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    QFont music(musicFontFamily());
    music.setPixelSize(static_cast<int>(notationStaffHeight));
    auto y = [](double pageY) { return notationPageHeight - pageY; };
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        for (const NotationSystem &system : pages[p]) {
            const double space = notationStaffHeight / 4;
            painter.setPen(QPen(Qt::black, 0.5, Qt::SolidLine, Qt::FlatCap));
            for (int line = 0; line < 5; ++line)
                painter.drawLine(QPointF(system.left, y(system.bottom + line * space)),
                                 QPointF(system.right, y(system.bottom + line * space)));
            painter.setPen(QPen(Qt::black, 1.1, Qt::SolidLine, Qt::FlatCap));
            for (double x : system.barlines)
                painter.drawLine(QPointF(x, y(system.bottom)),
                                 QPointF(x, y(system.bottom + notationStaffHeight)));
            painter.setFont(music);
            for (const NotationSystem::Glyph &glyph : system.glyphs)
                painter.drawText(QPointF(glyph.x, y(system.bottom + 2 * space)),
                                 QString(QChar(glyph.codePoint)));
        }
    }
    return painter.end();
}

} // namespace brisola::test
