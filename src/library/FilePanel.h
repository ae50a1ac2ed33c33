#pragma once

#include "core/DialogFolders.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace brisola {

// The panels the store and the editor show to pick one file to open or a place to save one; the
// application supplies the desktop's.
class FilePanel {
public:
    struct Request {
        FileKind kind = FileKind::Audio; // where the panel starts
        QString title;
        QStringList nameFilters; // "Images (*.png *.jpg)"
    };

    struct SaveRequest {
        FileKind kind = FileKind::PDF; // where the panel starts
        QString title;
        QStringList nameFilters; // "PDF (*.pdf)"
        QString proposedName;
        QString defaultSuffix; // added when the chosen name has none
    };

    virtual ~FilePanel() = default;
    // The chosen file, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QUrl>> chooseFile(Request request) = 0;
    // The chosen place, or none when the user cancelled. A panel that cannot save offers none.
    virtual QCoro::Task<std::optional<QUrl>> chooseSaveFile(SaveRequest request)
    {
        Q_UNUSED(request)
        co_return std::nullopt;
    }
};

} // namespace brisola
