/*
 * Backs the transcriptions page with texts drawn from a LibraryListing and actions routed through
 * a DesktopServices. The subtitle is computed on each read and announced whenever the listing's
 * filter, its filtered projects or their count change. `open` and `reveal` look a project up by
 * id, pick a local path and hand it to the desktop. Each passes a callback that fills the message
 * triple only on failure.
 */
#include "screens/library/TranscriptionLibraryModel.h"

#include "platform/DesktopServices.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace brisola {

TranscriptionLibraryModel::TranscriptionLibraryModel(LibraryListing *listing, QObject *parent)
    : QObject(parent)
{
    setListing(listing);
}

void TranscriptionLibraryModel::setListing(LibraryListing *listing)
{
    if (m_listing == listing)
        return;
    if (m_listing) {
        // The `countChanged` connection is made on the filtered model, not on the listing, so it
        // needs its own disconnect.
        disconnect(m_listing, nullptr, this, nullptr);
        disconnect(m_listing->filteredProjectsModel(), nullptr, this, nullptr);
    }
    m_listing = listing;
    if (m_listing) {
        connect(m_listing, &LibraryListing::filteredProjectsChanged, this,
                &TranscriptionLibraryModel::subtitleChanged);
        connect(m_listing->filteredProjectsModel(), &ProjectListModel::countChanged, this,
                &TranscriptionLibraryModel::subtitleChanged);
        connect(m_listing, &LibraryListing::selectedFilterChanged, this,
                &TranscriptionLibraryModel::subtitleChanged);
    }
    Q_EMIT listingChanged();
    Q_EMIT subtitleChanged();
}

QObject *TranscriptionLibraryModel::desktop() const
{
    return m_desktop;
}

void TranscriptionLibraryModel::setDesktop(QObject *desktop)
{
    // Any object that is not a DesktopServices is stored as null, which makes `open` and `reveal`
    // do nothing.
    auto *services = qobject_cast<DesktopServices *>(desktop);
    if (m_desktop == services)
        return;
    m_desktop = services;
    Q_EMIT desktopChanged();
}

QString TranscriptionLibraryModel::subtitle() const
{
    if (!m_listing)
        return {};
    const QString count = QString::number(m_listing->filteredProjectsModel()->count());
    const auto filter = m_listing->selectedFilter();
    // With no filter the text is "1 files" as well as "12 files". With a filter, the count is
    // joined to the filter's title by a space.
    if (!filter)
        return count + QStringLiteral(" files");
    return count + QLatin1Char(' ') + filter->title();
}

QString TranscriptionText::keyText(const QString &key, bool compact)
{
    // Only the compact row replaces the "--" placeholder; the wide row shows it as stored.
    if (compact && key == QStringLiteral("--"))
        return QStringLiteral("No key");
    return key;
}

QString TranscriptionText::tempoText(const QVariant &bpm)
{
    bool ok = false;
    const qlonglong value = bpm.toLongLong(&ok);
    // A missing, null or unconvertible value gives "--", as does a text such as "abc".
    if (!bpm.isValid() || bpm.isNull() || !ok)
        return QStringLiteral("--");
    return QString::number(value);
}

QString TranscriptionText::dateText(const QDateTime &created)
{
    if (!created.isValid())
        return {};
    // A fixed US English locale keeps month names in English whatever the system locale is. The
    // format gives the full month name, the day without a leading zero and a four-digit year.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(created.date(), QStringLiteral("MMMM d, yyyy"));
}

std::optional<BrizProject> TranscriptionLibraryModel::find(const QString &projectID) const
{
    return m_listing ? m_listing->project(projectID) : std::nullopt;
}

void TranscriptionLibraryModel::open(const QString &projectID)
{
    const auto project = find(projectID);
    if (!project || !m_desktop)
        return;
    QUrl target = project->folderURL;
    // Takes the first present of the three optional files, in this order; with none present, the
    // project folder stays the target.
    for (const auto &file : {project->pdfURL, project->musicXMLURL, project->mscxURL})
        if (file) {
            target = *file;
            break;
        }
    // Always a file URL made from the path: never a command line.
    const QString path = target.toLocalFile();
    // On failure, the message names the file by the last part of the cleaned path and passes the
    // folder that holds it.
    m_desktop->openUrl(QUrl::fromLocalFile(path),
                       failureMessage(QStringLiteral("Open"),
                                      QStringLiteral("No application could be opened to show \u201c%1\u201d.")
                                          .arg(QFileInfo(QDir::cleanPath(path)).fileName()),
                                      DesktopServices::revealFailureFolder(path)));
}

void TranscriptionLibraryModel::reveal(const QString &projectID)
{
    const auto project = find(projectID);
    if (!project || !m_desktop)
        return;
    // Reveal looks only at the PDF, unlike `open`, which also tries MusicXML and MSCX.
    const QString path = (project->pdfURL ? *project->pdfURL : project->folderURL).toLocalFile();
    m_desktop->revealItem(path, failureMessage(QStringLiteral("Show in Files"),
                                               DesktopServices::revealFailureText(path),
                                               DesktopServices::revealFailureFolder(path)));
}

DesktopServices::Outcome TranscriptionLibraryModel::failureMessage(const QString &title, const QString &text,
                                                                   const QString &folder)
{
    // The desktop answers after its opener ends, perhaps once this page has gone.
    return [model = QPointer<TranscriptionLibraryModel>(this), title, text, folder](bool opened) {
        // Only a failure writes the message; a success leaves any earlier message in place.
        if (model && !opened)
            model->setMessage(text, title, folder);
    };
}

void TranscriptionLibraryModel::setMessage(const QString &text, const QString &title, const QString &folder)
{
    // An identical message sends no signal.
    if (m_message == text && m_messageTitle == title && m_messageFolder == folder)
        return;
    m_message = text;
    m_messageTitle = title;
    m_messageFolder = folder;
    Q_EMIT messageChanged();
}

QString TranscriptionLibraryModel::takePendingProject()
{
    if (!m_listing)
        return {};
    const QString pending = m_listing->pendingReaderProjectID();
    if (pending.isEmpty())
        return {};
    const auto project = find(pending);
    // An id not yet in the listing stays pending, so a later call can still take it.
    if (!project)
        return {};
    // The project is selected and the pending id cleared, so the same project is taken only once.
    m_listing->setSelectedID(project->id);
    m_listing->setPendingReaderProjectID(QString());
    return project->id;
}

} // namespace brisola
