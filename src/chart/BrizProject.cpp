#include "chart/BrizProject.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

namespace brisola {

std::vector<ProjectStem> BrizProject::availableStems() const
{
    std::vector<ProjectStem> stems;
    // An empty location would otherwise resolve against the working directory.
    if (!folderURL.isLocalFile() || folderURL.toLocalFile().isEmpty())
        return stems;
    const QDir folder(QDir(folderURL.toLocalFile()).filePath(QStringLiteral("Stems")));
    for (const char16_t *name : {u"vocals", u"drums", u"bass", u"other"}) {
        const QString stemName = QString::fromUtf16(name);
        const QString path = folder.filePath(stemName + QStringLiteral(".wav"));
        // An existence test only, directories included; the stems are not opened.
        if (QFileInfo::exists(path))
            stems.push_back({stemName, QUrl::fromLocalFile(path)});
    }
    return stems;
}

QString BrizProject::durationText() const
{
    // Anything that is not a whole number of seconds we can hold reads as unknown.
    if (!duration || !std::isfinite(*duration) || *duration < 0 || *duration >= 9.2e18)
        return QStringLiteral("--:--");
    const auto seconds = static_cast<long long>(*duration);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    return QString::fromLatin1(text);
}

bool BrizProject::isEditableChart() const
{
    return chartDocumentURL || mscxURL || chordsURL || metroURL;
}

} // namespace brisola
