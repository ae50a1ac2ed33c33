#pragma once

#include "platform/DesktopServices.h"

#include <QStringList>
#include <QUrl>

#include <utility>
#include <vector>

namespace brisola {

// Records what a screen asked of the desktop and answers as told: at once, or, with answersLater,
// when the test gives the opener's verdict.
class RecordingDesktopServices final : public DesktopServices {
    Q_OBJECT
public:
    using DesktopServices::DesktopServices;

    bool openUrl(const QUrl &url, Outcome outcome) override
    {
        openedUrls.push_back(url);
        if (!openSucceeds) {
            if (outcome)
                outcome(false);
            return false;
        }
        settle(std::move(outcome));
        return true;
    }
    void revealItem(const QString &path, Outcome outcome) override
    {
        revealedItems.append(path);
        if (!revealSucceeds) {
            if (outcome)
                outcome(false);
            return;
        }
        settle(std::move(outcome));
    }
    // Answers at once with folderAnswer (empty: the user cancelled).
    void chooseFolder(FileKind kind, const QString &prompt, const QString &message,
                      std::function<void(const QString &)> done) override
    {
        folderRequests.append(prompt + QLatin1Char('|') + message);
        folderKinds.push_back(kind);
        done(folderAnswer);
    }

    // The verdict of every opener still running, as their exits would give it.
    void answerPending(bool opened)
    {
        for (Outcome &outcome : std::exchange(pending, {}))
            if (outcome)
                outcome(opened);
    }

    std::vector<QUrl> openedUrls;
    QStringList revealedItems;
    bool openSucceeds = true;
    bool revealSucceeds = true;
    bool answersLater = false;
    std::vector<Outcome> pending;
    QStringList folderRequests;
    std::vector<FileKind> folderKinds;
    QString folderAnswer;

private:
    void settle(Outcome outcome)
    {
        if (answersLater)
            pending.push_back(std::move(outcome));
        else if (outcome)
            outcome(true);
    }
};

} // namespace brisola
