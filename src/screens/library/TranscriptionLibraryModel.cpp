#include "screens/library/TranscriptionLibraryModel.h"

#include "platform/DesktopServices.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace brisola {

TranscriptionLibraryModel::TranscriptionLibraryModel(QObject *parent) : QObject(parent) {}

void TranscriptionLibraryModel::setStore(ProjectStore *store)
{
    if (m_store == store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &ProjectStore::filteredProjectsChanged, this,
                &TranscriptionLibraryModel::subtitleChanged);
        connect(m_store->filteredProjectsModel(), &ProjectListModel::countChanged, this,
                &TranscriptionLibraryModel::subtitleChanged);
        connect(m_store, &ProjectStore::selectedFilterChanged, this,
                &TranscriptionLibraryModel::subtitleChanged);
    }
    Q_EMIT storeChanged();
    Q_EMIT subtitleChanged();
}

QObject *TranscriptionLibraryModel::desktop() const
{
    return m_desktop;
}

void TranscriptionLibraryModel::setDesktop(QObject *desktop)
{
    auto *services = qobject_cast<DesktopServices *>(desktop);
    if (m_desktop == services)
        return;
    m_desktop = services;
    Q_EMIT desktopChanged();
}

QString TranscriptionLibraryModel::subtitle() const
{
    if (!m_store)
        return {};
    const QString count = QString::number(m_store->filteredProjectsModel()->count());
    const auto filter = m_store->selectedFilter();
    if (!filter)
        return count + QStringLiteral(" files");
    return count + QLatin1Char(' ') + filter->title();
}

QString TranscriptionText::keyText(const QString &key, bool compact)
{
    if (compact && key == QStringLiteral("--"))
        return QStringLiteral("No key");
    return key;
}

QString TranscriptionText::tempoText(const QVariant &bpm)
{
    bool ok = false;
    const qlonglong value = bpm.toLongLong(&ok);
    if (!bpm.isValid() || bpm.isNull() || !ok)
        return QStringLiteral("--");
    return QString::number(value);
}

QString TranscriptionText::dateText(const QDateTime &created)
{
    if (!created.isValid())
        return {};
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(created.date(), QStringLiteral("MMMM d, yyyy"));
}

std::optional<BrizProject> TranscriptionLibraryModel::find(const QString &projectID) const
{
    return m_store ? m_store->project(projectID) : std::nullopt;
}

void TranscriptionLibraryModel::open(const QString &projectID)
{
    const auto project = find(projectID);
    if (!project || !m_desktop)
        return;
    QUrl target = project->folderURL;
    for (const auto &file : {project->pdfURL, project->musicXMLURL, project->mscxURL})
        if (file) {
            target = *file;
            break;
        }
    // Always a file URL made from the path: never a command line.
    m_desktop->openUrl(QUrl::fromLocalFile(target.toLocalFile()));
}

void TranscriptionLibraryModel::reveal(const QString &projectID)
{
    const auto project = find(projectID);
    if (!project || !m_desktop)
        return;
    const QString path = (project->pdfURL ? *project->pdfURL : project->folderURL).toLocalFile();
    if (!m_desktop->revealItem(path))
        setMessage(QStringLiteral("No file manager could be opened to show \u201c%1\u201d.")
                       .arg(QFileInfo(QDir::cleanPath(path)).fileName()));
}

void TranscriptionLibraryModel::setMessage(const QString &text)
{
    if (m_message == text)
        return;
    m_message = text;
    Q_EMIT messageChanged();
}

QString TranscriptionLibraryModel::takePendingProject()
{
    if (!m_store)
        return {};
    const QString pending = m_store->pendingReaderProjectID();
    if (pending.isEmpty())
        return {};
    const auto project = find(pending);
    if (!project)
        return {};
    m_store->setSelectedID(project->id);
    m_store->setPendingReaderProjectID(QString());
    return project->id;
}

} // namespace brisola
