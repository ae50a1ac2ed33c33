/*
 * Decodes engine bytes strictly and prepares engine text for display. The token is masked first
 * and the text cut afterwards: a reply keeps its start, while a log keeps its end, where its
 * latest lines are.
 */
#include "engine/EngineText.h"

#include <QStringDecoder>

namespace brisola::EngineText {

std::optional<QString> utf8(const QByteArray &bytes)
{
    // Stateless decoding treats the array as complete, so a sequence cut short at the end counts
    // as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString maskToken(QString text, const QString &token)
{
    // An empty token masks nothing.
    if (!token.isEmpty())
        text.replace(token, QStringLiteral("***"));
    return text;
}

QString fromReply(const QString &text, const QString &token)
{
    // Mask before cutting, so a cut can never leave part of the token behind.
    const QString masked = maskToken(text, token);
    if (masked.size() <= kShownCharacters)
        return masked;
    return masked.left(kShownCharacters) + QStringLiteral("…");
}

QString fromLog(const QByteArray &log, const QString &token)
{
    // Unlike utf8, invalid bytes here do not reject the log; they become replacement characters.
    const QString masked = maskToken(QString::fromUtf8(log), token);
    if (masked.size() <= kShownCharacters)
        return masked;
    return QStringLiteral("…") + masked.right(kShownCharacters);
}

} // namespace brisola::EngineText
