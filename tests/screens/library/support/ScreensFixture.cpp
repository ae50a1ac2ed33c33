/*
 * Provides test support for the library screens: a temporary folder, a RecordingDesktopServices,
 * and a ProjectStore over the folder's Library subfolder with a fake engine. The fixture keeps its
 * own list of records. addProject and setCover each push that whole list to the store again, and
 * addSongs works through addProject, so the store holds every record added so far.
 */
#include "ScreensFixture.h"

#include "FakeEngineService.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>

namespace brisola::test {

ScreensFixture::ScreensFixture(QObject *parent)
    : QObject(parent), m_desktop(std::make_unique<RecordingDesktopServices>()),
      m_store(std::make_unique<ProjectStore>(ProjectScanner{m_dir.filePath(QStringLiteral("Library"))},
                                             std::make_unique<FakeEngineService>()))
{
    // QML reads both objects through properties; C++ ownership stops the QML engine from deleting
    // what the unique_ptrs own.
    QQmlEngine::setObjectOwnership(m_store.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_desktop.get(), QQmlEngine::CppOwnership);
}

ScreensFixture::~ScreensFixture() = default;

QStringList ScreensFixture::opened() const
{
    QStringList urls;
    for (const QUrl &url : m_desktop->openedUrls)
        urls.append(url.toString());
    return urls;
}

QString ScreensFixture::addProject(const QString &title, const QString &genre, int bpm, const QString &key,
                                   bool pdf, bool score)
{
    BrizProject project;
    // folder() creates Library/<title>, and the record's id is that folder's path.
    const QString folder = this->folder(QStringLiteral("Library/") + title);
    project.id = folder;
    project.title = title;
    project.genre = genre;
    project.created = QDateTime(QDate(2024, 6, 3), QTime(12, 0));
    // A negative bpm leaves the record without a tempo.
    if (bpm >= 0)
        project.bpm = bpm;
    project.key = key;
    project.duration = 200;
    project.folderURL = QUrl::fromLocalFile(folder);
    if (pdf) {
        const QString path = QDir(folder).filePath(title + QStringLiteral(".pdf"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("chart of " + title.toUtf8());
        project.pdfURL = QUrl::fromLocalFile(path);
    }
    // Only the score's URL is set; no .mscx file is written.
    if (score)
        project.mscxURL = QUrl::fromLocalFile(QDir(folder).filePath(title + QStringLiteral(".mscx")));
    m_records.push_back(project);
    m_store->setProjects(m_records);
    return folder;
}

void ScreensFixture::setCover(const QString &id, const QByteArray &bytes)
{
    // Every record with this id gets the cover. The list is pushed again even when no record
    // matches.
    for (BrizProject &project : m_records)
        if (project.id == id) {
            const QString path = QDir(id).filePath(QStringLiteral("cover.jpg"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
            project.coverURL = QUrl::fromLocalFile(path);
        }
    m_store->setProjects(m_records);
}

void ScreensFixture::addSongs(int count)
{
    // The tempo cycles with i % 40: "Song 1" gets 91, "Song 39" gets 129 and "Song 40" gets 90.
    for (int i = 1; i <= count; ++i)
        addProject(QStringLiteral("Song %1").arg(i), QStringLiteral("Chart"), 90 + i % 40,
                   QStringLiteral("C"), true, false);
}

QString ScreensFixture::folder(const QString &name) const
{
    const QString path = m_dir.filePath(name);
    // The folder is created on every call, so callers can write into the returned path at once.
    QDir().mkpath(path);
    return path;
}

QByteArray ScreensFixture::fileText(const QString &path) const
{
    QFile file(path);
    // A file that cannot be read gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace brisola::test
