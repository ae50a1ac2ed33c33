#pragma once

#include "platform/DesktopServices.h"

#include <QStringList>
#include <QUrl>

#include <vector>

namespace brisola {

// Records what a screen asked of the desktop, and answers openUrl with a chosen result.
class RecordingDesktopServices final : public DesktopServices {
    Q_OBJECT
public:
    using DesktopServices::DesktopServices;

    bool openUrl(const QUrl &url) override
    {
        openedUrls.push_back(url);
        return openSucceeds;
    }
    bool revealItem(const QString &path) override
    {
        revealedItems.append(path);
        return revealSucceeds;
    }
    // Answers at once with folderAnswer (empty: the user cancelled).
    void chooseFolder(FileKind kind, const QString &prompt, const QString &message,
                      std::function<void(const QString &)> done) override
    {
        folderRequests.append(prompt + QLatin1Char('|') + message);
        folderKinds.push_back(kind);
        done(folderAnswer);
    }

    std::vector<QUrl> openedUrls;
    QStringList revealedItems;
    bool openSucceeds = true;
    bool revealSucceeds = true;
    QStringList folderRequests;
    std::vector<FileKind> folderKinds;
    QString folderAnswer;
};

} // namespace brisola
