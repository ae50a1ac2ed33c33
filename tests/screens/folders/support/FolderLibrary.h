#pragma once

#include "library/ProjectStore.h"

#include <QObject>
#include <QTemporaryDir>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brisola::test {

// A library store over a temporary library folder and project-folders file, for QML tests.
class FolderLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::ProjectStore *store READ store CONSTANT)

public:
    explicit FolderLibrary(QObject *parent = nullptr);
    ~FolderLibrary() override;

    ProjectStore *store() const { return m_store.get(); }

    // Transcriptions as records: each {title, artist, key, bpm}; ids are "/library/<title>".
    Q_INVOKABLE void setTranscriptions(const QVariantList &records);
    // A new user folder (first, and selected, as the sheet makes it) with these members; its id.
    Q_INVOKABLE QString addFolder(const QString &name, const QStringList &projectIDs);
    // The folders of the file on disk, as {name, count, members} maps in stored order.
    Q_INVOKABLE QVariantList foldersOnDisk() const;
    // Puts a file where the project-folders file's folder is, so every later save fails.
    Q_INVOKABLE void blockFoldersFile();
    // A small picture file; its URL.
    Q_INVOKABLE QUrl makePicture(const QString &name) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProjectStore> m_store;
};

} // namespace brisola::test
