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
    void revealItem(const QString &path) override { revealedItems.append(path); }
    // Answers at once with folderAnswer (empty: the user cancelled).
    void chooseFolder(const QString &prompt, const QString &message,
                      std::function<void(const QString &)> done) override
    {
        folderRequests.append(prompt + QLatin1Char('|') + message);
        done(folderAnswer);
    }

    std::vector<QUrl> openedUrls;
    QStringList revealedItems;
    bool openSucceeds = true;
    QStringList folderRequests;
    QString folderAnswer;
};

} // namespace brisola
