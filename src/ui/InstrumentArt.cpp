/*
 * Maps an instrument name to an art resource name through a fixed list of five names.
 */
#include "ui/InstrumentArt.h"

namespace brisola {

QString InstrumentArt::resource(const QString &instrumentName)
{
    static const QStringList known = {QStringLiteral("Bass"), QStringLiteral("Guitar"),
                                      QStringLiteral("Piano"), QStringLiteral("Drums"),
                                      QStringLiteral("Voice")};
    // Example: "Piano" gives "piano", while "piano" or "Harp" gives "music".
    if (known.contains(instrumentName, Qt::CaseSensitive))
        return instrumentName.toLower();
    return QStringLiteral("music");
}

} // namespace brisola
