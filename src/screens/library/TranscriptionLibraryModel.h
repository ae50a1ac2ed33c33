#pragma once

#include "library/LibraryListing.h"
#include "platform/DesktopServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The rules of the transcriptions page: its subtitle, the row forms' texts, the row menu's open
// and reveal targets, and the opening of a transcription the import has just finished. It reads
// the library's listing alone.
class TranscriptionLibraryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::LibraryListing *listing READ listing WRITE setListing NOTIFY listingChanged)
    // A DesktopServices; opens and reveals the rows' files.
    Q_PROPERTY(QObject *desktop READ desktop WRITE setDesktop NOTIFY desktopChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    // What a row action could not do, for the page's alert; empty when there is nothing to say.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The alert's title: the action that failed.
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY messageChanged)
    // The folder that holds the file the message is about, for finding it by hand.
    Q_PROPERTY(QString messageFolder READ messageFolder NOTIFY messageChanged)

public:
    explicit TranscriptionLibraryModel(LibraryListing *listing = nullptr, QObject *parent = nullptr);

    LibraryListing *listing() const { return m_listing; }
    void setListing(LibraryListing *listing);
    QObject *desktop() const;
    void setDesktop(QObject *desktop);

    // "<n> files" without a kind filter (no singular), else "<n> <kind title>".
    QString subtitle() const;

    // The row menu's "Open": the first present of the PDF, MusicXML, MSCX, else the folder, with the
    // default application. Says so in `message`, with the file's folder, when the desktop reports
    // it could not.
    Q_INVOKABLE void open(const QString &projectID);
    // The row menu's "Show in Files": the PDF, else the project folder. Says so in `message` when
    // the desktop reports it has no file manager to show it, with the folder that holds it.
    Q_INVOKABLE void reveal(const QString &projectID);
    QString message() const { return m_message; }
    QString messageTitle() const { return m_messageTitle; }
    QString messageFolder() const { return m_messageFolder; }
    Q_INVOKABLE void dismissMessage() { setMessage(QString(), QString(), QString()); }
    // The transcription named by the listing's pending id: selects it, clears the id and returns its
    // id. Returns an empty text and changes nothing when no project has that id.
    Q_INVOKABLE QString takePendingProject();

Q_SIGNALS:
    void listingChanged();
    void desktopChanged();
    void subtitleChanged();
    void messageChanged();

private:
    std::optional<BrizProject> find(const QString &projectID) const;
    void setMessage(const QString &text, const QString &title, const QString &folder);
    DesktopServices::Outcome failureMessage(const QString &title, const QString &text, const QString &folder);

    QPointer<LibraryListing> m_listing;
    QPointer<DesktopServices> m_desktop;
    QString m_message;
    QString m_messageTitle;
    QString m_messageFolder;
};

// The row forms' texts and the list's width rule, for the views.
class TranscriptionText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Below 900 of its own width the list shows compact rows.
    Q_INVOKABLE static bool isCompact(double width) { return width < 900; }
    // The key as stored ("--" without one) in the wide row; "No key" for "--" in the compact row.
    Q_INVOKABLE static QString keyText(const QString &key, bool compact);
    // The tempo as a whole number, "--" when absent (an undefined or non-number value).
    Q_INVOKABLE static QString tempoText(const QVariant &bpm);
    // A date-only text: day, month name and year, in English.
    Q_INVOKABLE static QString dateText(const QDateTime &created);
};

} // namespace brisola
