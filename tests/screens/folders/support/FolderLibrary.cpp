/*
 * Implements the QML test helper that owns a temporary folder and a ProjectStore rooted in it. The
 * constructor points the library at "Library" and the project-folders file at a path under
 * "Documents" inside that folder. The invokables then seed transcriptions, create folders through
 * the store's own draft-and-create path, read back what the store saved to disk, or make that save
 * location unusable. The temporary folder is declared before the store, so the store is destroyed
 * before its folder is removed.
 */
#include "FolderLibrary.h"

#include "FakeEngineService.h"
#include "core/UuidText.h"
#include "library/ProjectFoldersFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>

namespace brisola::test {

FolderLibrary::FolderLibrary(QObject *parent) : QObject(parent)
{
    ProjectStore::Options options;
    options.projectFoldersPath = m_dir.filePath(QStringLiteral("Documents/Brisola/project-folders.json"));
    m_store = std::make_unique<ProjectStore>(ProjectScanner{m_dir.filePath(QStringLiteral("Library"))},
                                             std::make_unique<FakeEngineService>(), options);
    // The store is exposed to QML through a property. C++ ownership keeps the QML engine from
    // deleting it, so the unique_ptr remains its only owner.
    QQmlEngine::setObjectOwnership(m_store.get(), QQmlEngine::CppOwnership);
    // Loading once here means a test sees the empty temporary library before it seeds anything.
    m_store->reload();
}

FolderLibrary::~FolderLibrary() = default;

// A missing artist becomes "Local" and a missing key becomes "--". BPM is set only when the map
// has it, so otherwise it stays unset. The creation time is fixed, so every record has the same
// created time in every run. Ids come from titles, so two records with the same title share an id.
void FolderLibrary::setTranscriptions(const QVariantList &records)
{
    std::vector<BrizProject> projects;
    for (const QVariant &value : records) {
        const QVariantMap record = value.toMap();
        BrizProject project;
        project.title = record.value(QStringLiteral("title")).toString();
        project.id = QStringLiteral("/library/") + project.title;
        project.artist = record.value(QStringLiteral("artist"), QStringLiteral("Local")).toString();
        project.key = record.value(QStringLiteral("key"), QStringLiteral("--")).toString();
        if (record.contains(QStringLiteral("bpm")))
            project.bpm = record.value(QStringLiteral("bpm")).toInt();
        project.genre = QStringLiteral("Chart");
        project.created = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        project.folderURL = QUrl::fromLocalFile(project.id);
        projects.push_back(std::move(project));
    }
    // The whole list is replaced in one call, not appended to.
    m_store->setProjects(std::move(projects));
}

QString FolderLibrary::addFolder(const QString &name, const QStringList &projectIDs)
{
    m_store->setDraftProjectName(name);
    m_store->createProject();
    // This relies on createProject putting the new folder first in userProjects. The store's id is
    // then turned into text for toggle and for the return value.
    const QString id = uuidText(m_store->userProjects().front().id);
    for (const QString &member : projectIDs)
        m_store->toggle(member, id);
    return id;
}

QVariantList FolderLibrary::foldersOnDisk() const
{
    QVariantList list;
    QFile file(m_store->projectFoldersPath());
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const BrizCollection &folder :
         ProjectFoldersFile::decode(file.readAll()).value_or(std::vector<BrizCollection>{}))
        list.append(QVariantMap{{QStringLiteral("name"), folder.name},
                                {QStringLiteral("count"), static_cast<qlonglong>(folder.transcriptionCount)},
                                {QStringLiteral("members"), folder.projectIDs}});
    return list;
}

void FolderLibrary::blockFoldersFile()
{
    const QString folder = QFileInfo(m_store->projectFoldersPath()).absolutePath();
    // The folder is removed first so that the blocker file can be created at the same path.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    if (blocker.open(QIODevice::WriteOnly))
        blocker.write("not a folder");
}

QUrl FolderLibrary::makePicture(const QString &name) const
{
    // A 1 × 1 PNG.
    static const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    // The file goes inside the temporary folder. The URL is returned even if the write failed.
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(png);
    return QUrl::fromLocalFile(path);
}

} // namespace brisola::test
