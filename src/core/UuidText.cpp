#include "core/UuidText.h"

#include <QRandomGenerator>

#include <cstring>

namespace brisola {

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (hyphenPlace ? u != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QUuid newUuid()
{
    // QUuid::createUuid() asks the system source for every id, which dominates reading a large
    // score. One generator per thread, seeded from the system source, needs no lock per id.
    thread_local QRandomGenerator generator = [] {
        quint32 seed[8];
        QRandomGenerator::system()->fillRange(seed);
        return QRandomGenerator(seed, 8);
    }();
    quint32 words[4];
    generator.fillRange(words);
    uchar bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    bytes[6] = static_cast<uchar>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uchar>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes), sizeof bytes));
}

} // namespace brisola
