/*
 * Derives the profile card's text: initials from the first graphemes of up to two words,
 * upper-cased with ICU's root locale, and a photo address only when it is http or https with a
 * host.
 */
#include "account/ProfileText.h"

#include <QTextBoundaryFinder>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace brisola {

namespace {

QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    // When no boundary is found, the whole word is kept.
    return end > 0 ? word.left(end) : word;
}

QString upperCased(const QString &text)
{
    icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    // The root locale avoids language-specific casing, and the result can be longer than the input
    // ("ß" becomes "SS").
    unicode.toUpper(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar *>(unicode.getBuffer()), unicode.length());
}

} // namespace

QString ProfileText::initials(const QString &displayName)
{
    // Only spaces split words, so "ana  maria silva" gives "am" and then "AM", while a tab stays
    // inside a word.
    const QStringList words = displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString taken;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        taken += firstGrapheme(words.at(i));
    return taken.isEmpty() ? QStringLiteral("BZ") : upperCased(taken);
}

QUrl ProfileText::avatarSource(const QVariant &photoURL)
{
    if (photoURL.isNull() || !photoURL.canConvert<QString>())
        return {};
    const QUrl url(photoURL.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

} // namespace brisola
