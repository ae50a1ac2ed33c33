#pragma once

#include "RecordingDesktopServices.h"
#include "library/ProjectStore.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brisola::test {

// A library store over a temporary folder, filled with records by the tests, and a recording
// desktop whose folder chooser answers with folderAnswer.
class ScreensFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::ProjectStore *store READ store CONSTANT)
    Q_PROPERTY(QObject *desktop READ desktop CONSTANT)
    Q_PROPERTY(QString folderAnswer READ folderAnswer WRITE setFolderAnswer)
    Q_PROPERTY(QStringList opened READ opened)
    Q_PROPERTY(QStringList revealed READ revealed)
    // False: the desktop has no file manager.
    Q_PROPERTY(bool revealSucceeds READ revealSucceeds WRITE setRevealSucceeds)
    Q_PROPERTY(bool openSucceeds READ openSucceeds WRITE setOpenSucceeds)
    Q_PROPERTY(QStringList folderRequests READ folderRequests)

public:
    explicit ScreensFixture(QObject *parent = nullptr);
    ~ScreensFixture() override;

    ProjectStore *store() const { return m_store.get(); }
    QObject *desktop() const { return m_desktop.get(); }
    QString folderAnswer() const { return m_desktop->folderAnswer; }
    void setFolderAnswer(const QString &folder) { m_desktop->folderAnswer = folder; }
    QStringList opened() const;
    QStringList revealed() const { return m_desktop->revealedItems; }
    bool revealSucceeds() const { return m_desktop->revealSucceeds; }
    void setRevealSucceeds(bool succeeds) { m_desktop->revealSucceeds = succeeds; }
    bool openSucceeds() const { return m_desktop->openSucceeds; }
    void setOpenSucceeds(bool succeeds) { m_desktop->openSucceeds = succeeds; }
    QStringList folderRequests() const { return m_desktop->folderRequests; }

    // Adds a transcription record (bpm below 0: none); with `pdf` its folder holds "<title>.pdf".
    // Returns its id.
    Q_INVOKABLE QString addProject(const QString &title, const QString &genre, int bpm, const QString &key,
                                   bool pdf, bool score);
    // Gives the record a "cover.jpg" holding `bytes`.
    Q_INVOKABLE void setCover(const QString &id, const QByteArray &bytes);
    // `count` PDF-only records named "Song 1"...
    Q_INVOKABLE void addSongs(int count);
    // A folder in the temporary folder, made when absent.
    Q_INVOKABLE QString folder(const QString &name) const;
    Q_INVOKABLE QByteArray fileText(const QString &path) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingDesktopServices> m_desktop;
    std::unique_ptr<ProjectStore> m_store;
    std::vector<BrizProject> m_records;
};

} // namespace brisola::test
