#pragma once

#include "library/LibraryListing.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

class DesktopServices;

// The rules of the transcription workspace: which screen shows the project (the stems studio while
// asked for, else the chart editor for an editable chart, else the score reader), the alert text,
// and the export of the chart PDF to a folder the user picks. It reads the record from the
// library's listing.
class TranscriptionWorkspaceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::LibraryListing *listing READ listing WRITE setListing NOTIFY projectChanged)
    // A DesktopServices; the folder chooser of the export.
    Q_PROPERTY(QObject *desktop READ desktop WRITE setDesktop NOTIFY desktopChanged)
    Q_PROPERTY(QString projectID READ projectID WRITE setProjectID NOTIFY projectChanged)
    Q_PROPERTY(bool showingStems READ showingStems WRITE setShowingStems NOTIFY showingStemsChanged)
    // "stemsStudio", "chartEditor" or "scoreReader".
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(bool hasPDF READ hasPDF NOTIFY projectChanged)
    // The record's title and cover for title views; empty when the listing no longer holds it.
    Q_PROPERTY(QString title READ title NOTIFY projectChanged)
    Q_PROPERTY(QUrl coverURL READ coverURL NOTIFY projectChanged)
    // The pending alert's text; empty while no alert shows.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    explicit TranscriptionWorkspaceModel(LibraryListing *listing = nullptr, QObject *parent = nullptr);

    LibraryListing *listing() const { return m_listing; }
    void setListing(LibraryListing *listing);
    QObject *desktop() const;
    void setDesktop(QObject *desktop);
    QString projectID() const { return m_projectID; }
    void setProjectID(const QString &id);
    bool showingStems() const { return m_showingStems; }
    void setShowingStems(bool on);
    QString screen() const;
    bool hasPDF() const;
    QString title() const;
    QUrl coverURL() const;
    QString message() const { return m_message; }

    // The record as the listing holds it now; none when it no longer lists it.
    std::optional<BrizProject> project() const;

    Q_INVOKABLE void showStems() { setShowingStems(true); }
    Q_INVOKABLE void showChart() { setShowingStems(false); }
    // The score reader's export: no PDF shows the alert; otherwise asks for a folder and copies the
    // PDF there, showing a failure's text. Success shows nothing.
    Q_INVOKABLE void exportFiles();
    Q_INVOKABLE void dismissMessage() { setMessage(QString()); }

Q_SIGNALS:
    void projectChanged();
    void desktopChanged();
    void showingStemsChanged();
    void screenChanged();
    void messageChanged();

private:
    void setMessage(const QString &text);

    QPointer<LibraryListing> m_listing;
    QPointer<DesktopServices> m_desktop;
    QString m_projectID;
    bool m_showingStems = false;
    QString m_message;
};

} // namespace brisola
