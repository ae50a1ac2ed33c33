#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace brisola {

// The open panel the store shows to pick one file; the application supplies the desktop's.
class FilePanel {
public:
    struct Request {
        QString title;
        QStringList nameFilters; // "Images (*.png *.jpg)"
    };

    virtual ~FilePanel() = default;
    // The chosen file, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QUrl>> chooseFile(Request request) = 0;
};

} // namespace brisola
