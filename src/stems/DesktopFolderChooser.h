#pragma once

#include "stems/FolderChooser.h"

#include <QPointer>
#include <QQmlEngine>

namespace brisola {

// The desktop's folder dialog (QtQuick.Dialogs FolderDialog, where new folders can be made), shown
// over the application's window.
class DesktopFolderChooser final : public FolderChooser {
public:
    explicit DesktopFolderChooser(QQmlEngine *engine);
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, QString acceptLabel) override;

private:
    QPointer<QQmlEngine> m_engine;
};

} // namespace brisola
