#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace brisola {

// What a file dialog chooses; each kind starts in a folder of its own.
enum class FileKind { Audio, Cover, PDF, Export };

// Where the file dialogs start: the last folder the user went to for that kind of file, else the
// user's folder for it (Music, Pictures, Documents), else the home folder; never the working folder.
class DialogFolders {
public:
    // Remembers in the application's preferences.
    DialogFolders();
    // Remembers in the given settings file.
    explicit DialogFolders(const QString &settingsFile);
    ~DialogFolders();

    QString startFolder(FileKind kind) const;
    // Keeps the folder of a chosen file, or a chosen folder itself.
    void rememberFile(FileKind kind, const QString &filePath);
    void rememberFolder(FileKind kind, const QString &folder);

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace brisola
