/*
 * Turns the panel's open and save requests into `FileDialogs` requests and returns the dialog's
 * task, which yields the chosen URL or none.
 */
#include "editor/DesktopFilePanel.h"

#include "platform/FileDialogs.h"

namespace brisola {

DesktopFilePanel::DesktopFilePanel(FileDialogs &dialogs) : m_dialogs(dialogs) {}

QCoro::Task<std::optional<QUrl>> DesktopFilePanel::chooseFile(Request request)
{
    FileDialogs::Request dialog;
    dialog.kind = request.kind;
    dialog.mode = FileDialogs::Mode::OpenFile;
    dialog.title = request.title;
    dialog.nameFilters = request.nameFilters;
    return m_dialogs.run(std::move(dialog));
}

QCoro::Task<std::optional<QUrl>> DesktopFilePanel::chooseSaveFile(SaveRequest request)
{
    FileDialogs::Request dialog;
    dialog.kind = request.kind;
    dialog.mode = FileDialogs::Mode::SaveFile;
    dialog.title = request.title;
    dialog.nameFilters = request.nameFilters;
    // Only save requests carry a proposed name and a default suffix; open requests leave them
    // unset.
    dialog.proposedName = request.proposedName;
    dialog.defaultSuffix = request.defaultSuffix;
    return m_dialogs.run(std::move(dialog));
}

} // namespace brisola
