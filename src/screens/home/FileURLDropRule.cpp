/*
 * Extracts the first local file path from dropped URLs, whether they arrive as mime data or as a
 * value from QML.
 */
#include "screens/home/FileURLDropRule.h"

#include <QMimeData>

namespace brisola {

std::optional<QString> firstLocalFile(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        // File URLs with an empty path are skipped, so a later entry in the list can still win.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return std::nullopt;
}

std::optional<QString> firstLocalFile(const QMimeData &data)
{
    if (!data.hasUrls())
        return std::nullopt;
    return firstLocalFile(data.urls());
}

namespace {

QList<QUrl> urlsOf(const QVariant &value)
{
    QList<QUrl> urls;
    for (const QVariant &item : value.toList())
        urls.append(item.toUrl());
    // A single URL value that is not wrapped in a list is taken as a one-item list.
    if (urls.isEmpty() && value.canConvert<QUrl>())
        urls.append(value.toUrl());
    return urls;
}

} // namespace

bool FileURLDropRule::accepts(const QVariant &urls)
{
    return firstLocalFile(urlsOf(urls)).has_value();
}

QUrl FileURLDropRule::location(const QVariant &urls)
{
    const std::optional<QString> path = firstLocalFile(urlsOf(urls));
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

} // namespace brisola
