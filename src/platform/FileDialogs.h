#pragma once

#include "core/DialogFolders.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QObject;
class QQmlEngine;

namespace brisola {

// The application's one kind of file dialog (Qt Quick's, over the application's window) for
// opening a file, saving one and choosing a folder. Each starts where `DialogFolders` says for its
// kind of file and remembers where the user went.
class FileDialogs {
public:
    enum class Mode { OpenFile, SaveFile, Folder };

    struct Request {
        FileKind kind = FileKind::Audio;
        Mode mode = Mode::OpenFile;
        QString title;
        QStringList nameFilters; // "Images (*.png *.jpg)"
        QString proposedName;    // a save's file name
        QString defaultSuffix;   // added to a saved name that has none
        QString acceptLabel;     // empty: "Save" for a save, else the dialog's own
    };

    // `folders` must outlive this.
    explicit FileDialogs(DialogFolders &folders);

    // The engine the dialogs are made with; until it is set, every request answers none.
    void setEngine(QQmlEngine *engine);

    // The chosen file or folder, or none when the user cancelled or no dialog could be shown.
    QCoro::Task<std::optional<QUrl>> run(Request request);

    // The dialog on screen, or null.
    QObject *shownDialog() const { return m_shown; }

private:
    DialogFolders &m_folders;
    QPointer<QQmlEngine> m_engine;
    QPointer<QObject> m_shown;
};

} // namespace brisola
