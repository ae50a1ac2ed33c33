#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace brisola {

// Asks the user for a folder to write into; the application supplies the desktop's dialog.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // The chosen folder's path, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title, QString acceptLabel) = 0;
};

} // namespace brisola
