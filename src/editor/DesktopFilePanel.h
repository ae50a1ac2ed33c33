#pragma once

#include "library/FilePanel.h"

#include <QObject>
#include <QPointer>

class QQmlEngine;

namespace brisola {

// The desktop's open and save panels, shown as Qt Quick file dialogs over the application's
// windows. The composition root makes one with its QML engine and hands it to the library store
// and to the chart editor.
class DesktopFilePanel final : public FilePanel {
public:
    explicit DesktopFilePanel(QQmlEngine *engine);

    QCoro::Task<std::optional<QUrl>> chooseFile(Request request) override;
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(SaveRequest request) override;

private:
    // Runs one dialog of the given properties; the chosen file, or none when it was cancelled or
    // could not be shown.
    QCoro::Task<std::optional<QUrl>> run(QVariantMap properties);

    QPointer<QQmlEngine> m_engine;
};

} // namespace brisola
