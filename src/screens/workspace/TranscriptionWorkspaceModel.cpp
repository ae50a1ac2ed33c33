/*
 * Keeps the workspace's chosen project, its screen and its alert in step with the library listing,
 * and exports the project's chart PDF. The project-derived getters look the record up in the
 * listing by ID on every call, so nothing about the project is cached. The setters and the
 * listing's rescan handler compare screen() before and after a change and emit screenChanged only
 * when the value differs, while projectChanged fires on each change. Exporting hands a folder
 * request to the desktop services and copies the PDF inside its callback.
 */
#include "screens/workspace/TranscriptionWorkspaceModel.h"

#include "library/ChartPDFExport.h"
#include "platform/DesktopServices.h"

#include <QFileInfo>
#include <QtQml/qqmlextensionplugin.h>

// The stems studio screen the workspace shows comes from this static QML module.
Q_IMPORT_QML_PLUGIN(Brisola_StemsPlugin)

namespace brisola {

TranscriptionWorkspaceModel::TranscriptionWorkspaceModel(LibraryListing *listing, QObject *parent)
    : QObject(parent)
{
    // Going through setListing wires the rescan connection and emits the first change signals;
    // m_listing starts null, so a non-null listing passes the equality check.
    setListing(listing);
}

void TranscriptionWorkspaceModel::setListing(LibraryListing *listing)
{
    if (m_listing == listing)
        return;
    // The screen is captured before the swap so that screenChanged fires only on a real switch,
    // e.g. "scoreReader" to "chartEditor" when the new listing holds an editable chart for this
    // ID.
    const QString before = screen();
    // Removes every connection from the old listing to this object, so a listing that was swapped
    // out no longer triggers updates.
    if (m_listing)
        disconnect(m_listing, nullptr, this, nullptr);
    m_listing = listing;
    // A rescan may add or remove the project's files.
    if (m_listing)
        connect(m_listing, &LibraryListing::projectsChanged, this, [this] {
            const QString shown = screen();
            Q_EMIT projectChanged();
            if (screen() != shown)
                Q_EMIT screenChanged();
        });
    // Emitted unconditionally because the listing property shares this notify signal with the
    // project-derived properties.
    Q_EMIT projectChanged();
    if (screen() != before)
        Q_EMIT screenChanged();
}

QObject *TranscriptionWorkspaceModel::desktop() const
{
    return m_desktop;
}

void TranscriptionWorkspaceModel::setDesktop(QObject *desktop)
{
    // Any object that is not a DesktopServices casts to null, so exportFiles then returns without
    // doing anything.
    auto *services = qobject_cast<DesktopServices *>(desktop);
    if (m_desktop == services)
        return;
    m_desktop = services;
    Q_EMIT desktopChanged();
}

void TranscriptionWorkspaceModel::setProjectID(const QString &id)
{
    if (m_projectID == id)
        return;
    // The same before-and-after comparison as in setListing: a new ID may move between the chart
    // editor and the score reader.
    const QString before = screen();
    m_projectID = id;
    Q_EMIT projectChanged();
    if (screen() != before)
        Q_EMIT screenChanged();
}

void TranscriptionWorkspaceModel::setShowingStems(bool on)
{
    if (m_showingStems == on)
        return;
    m_showingStems = on;
    Q_EMIT showingStemsChanged();
    // Emitted without comparing, because showingStems decides screen() on its own: on always gives
    // "stemsStudio" and off always gives one of the other two.
    Q_EMIT screenChanged();
}

std::optional<BrizProject> TranscriptionWorkspaceModel::project() const
{
    if (!m_listing)
        return std::nullopt;
    return m_listing->project(m_projectID);
}

QString TranscriptionWorkspaceModel::screen() const
{
    if (m_showingStems)
        return QStringLiteral("stemsStudio");
    const auto shown = project();
    // The chart editor needs a record that is still listed and is editable; a missing record falls
    // back to the score reader.
    if (shown && shown->isEditableChart())
        return QStringLiteral("chartEditor");
    return QStringLiteral("scoreReader");
}

bool TranscriptionWorkspaceModel::hasPDF() const
{
    const auto shown = project();
    return shown && shown->pdfURL.has_value();
}

QString TranscriptionWorkspaceModel::title() const
{
    const auto shown = project();
    return shown ? shown->title : QString();
}

QUrl TranscriptionWorkspaceModel::coverURL() const
{
    const auto shown = project();
    return shown && shown->coverURL ? *shown->coverURL : QUrl();
}

void TranscriptionWorkspaceModel::exportFiles()
{
    const auto shown = project();
    // A record that is no longer listed and a record without a PDF get the same alert.
    if (!shown || !shown->pdfURL) {
        setMessage(QStringLiteral("We could not find the PDF for this chart."));
        return;
    }
    // Without desktop services the export stops here and shows no alert.
    if (!m_desktop)
        return;
    // The path is taken now, so the callback copies this file even if the listing changes before
    // the user answers.
    const QString pdfPath = shown->pdfURL->toLocalFile();
    // The callback may run after the model is destroyed; the guard makes it do nothing then.
    QPointer<TranscriptionWorkspaceModel> self(this);
    m_desktop->chooseFolder(FileKind::PDF, QStringLiteral("Export"),
                            QStringLiteral("Choose the folder to save the chart PDF."),
                            [self, pdfPath](const QString &folder) {
                                // An empty folder ends the export with no message.
                                if (!self || folder.isEmpty())
                                    return;
                                try {
                                    // Only an Error is caught, and its text becomes the alert;
                                    // success leaves the alert as it was.
                                    exportChartPDF(pdfPath, folder);
                                } catch (const Error &error) {
                                    self->setMessage(error.text());
                                }
                            });
}

void TranscriptionWorkspaceModel::setMessage(const QString &text)
{
    // Setting the same text emits nothing, so dismissing an empty alert is silent.
    if (m_message == text)
        return;
    m_message = text;
    Q_EMIT messageChanged();
}

} // namespace brisola
