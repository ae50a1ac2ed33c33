#pragma once

#include "library/FilePanel.h"

namespace brisola {

class FileDialogs;

// The library store's and the chart editor's open and save panels, shown as the application's
// file dialogs. The composition root makes one and hands it to both.
class DesktopFilePanel final : public FilePanel {
public:
    // `dialogs` must outlive this.
    explicit DesktopFilePanel(FileDialogs &dialogs);

    QCoro::Task<std::optional<QUrl>> chooseFile(Request request) override;
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(SaveRequest request) override;

private:
    FileDialogs &m_dialogs;
};

} // namespace brisola
