/*
 * Formats a byte count in decimal units. It steps up one unit while the rounded value reaches
 * 1000, then trims trailing zeros from the fraction.
 */
#include "updates/ByteCountText.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace brisola {

QString byteCountText(std::uint64_t bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    struct Unit {
        const char *name;
        int decimals;
    };
    static constexpr std::array units{Unit{"KB", 0}, Unit{"MB", 1}, Unit{"GB", 2}, Unit{"TB", 2},
                                      Unit{"PB", 2}};
    double value = double(bytes);
    for (std::size_t i = 0; i < units.size(); ++i) {
        value /= 1000.0;
        const double scale = std::pow(10.0, units[i].decimals);
        const double rounded = std::round(value * scale) / scale;
        // 999.96 MB rounds to 1000 MB: say 1 GB instead.
        if (rounded < 1000.0 || i + 1 == units.size()) {
            QString number = QLocale::c().toString(rounded, 'f', units[i].decimals);
            // Only a fraction is trimmed, so 100 KB keeps its zeros.
            if (number.contains(QLatin1Char('.'))) {
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                if (number.endsWith(QLatin1Char('.')))
                    number.chop(1);
            }
            return number + QLatin1Char(' ') + QLatin1String(units[i].name);
        }
    }
    return {};
}

} // namespace brisola
