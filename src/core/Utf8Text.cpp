/*
 * Decodes the bytes as UTF-8 in one stateless pass and gives none when the decoder saw any invalid
 * sequence.
 */
#include "core/Utf8Text.h"

#include <QStringDecoder>

namespace brisola {

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace brisola
