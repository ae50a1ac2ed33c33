#pragma once

#include "FakeEngineService.h"
#include "chart/BrizProject.h"
#include "library/ProjectStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace brisola::test {

// A library store over an empty temporary folder; tests give it records with setProjects.
inline std::unique_ptr<ProjectStore> makeScreenStore(const QTemporaryDir &dir)
{
    return std::make_unique<ProjectStore>(ProjectScanner{dir.filePath(QStringLiteral("Library"))},
                                          std::make_unique<FakeEngineService>());
}

// A record whose files sit in `folder` under the names given (none when empty).
inline BrizProject screenProject(const QString &folder, const QString &title, const QString &genre = {},
                                 const QString &pdf = {}, const QString &musicXML = {},
                                 const QString &mscx = {})
{
    BrizProject project;
    project.id = folder;
    project.title = title;
    project.genre = genre.isEmpty() ? QStringLiteral("Chart") : genre;
    project.key = QStringLiteral("--");
    project.folderURL = QUrl::fromLocalFile(folder);
    const auto file = [&](const QString &name) -> std::optional<QUrl> {
        if (name.isEmpty())
            return std::nullopt;
        return QUrl::fromLocalFile(QDir(folder).filePath(name));
    };
    project.pdfURL = file(pdf);
    project.musicXMLURL = file(musicXML);
    project.mscxURL = file(mscx);
    return project;
}

} // namespace brisola::test
