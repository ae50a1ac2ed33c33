#pragma once

#include "updates/UpdateController.h"
#include "updates/Updater.h"

#include <QString>

#include <memory>
#include <optional>

namespace brisola::test {

// An updater that records what it is asked and lets a test fire its reports by hand.
class FakeUpdater final : public Updater {
public:
    FakeUpdater(UpdaterUserDriver &driver, UpdaterDelegate &delegate) : driver(driver), delegate(delegate) {}

    void start() override
    {
        ++starts;
        if (startError)
            throw UpdateError(*startError);
    }
    bool canCheckForUpdates() const override { return canCheck; }
    bool sessionInProgress() const override { return inProgress; }
    void checkForUpdates() override { ++userChecks; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }

    UpdaterUserDriver &driver;
    UpdaterDelegate &delegate;
    std::optional<QString> startError;
    bool canCheck = true;
    bool inProgress = false;
    int starts = 0;
    int userChecks = 0;
    int backgroundChecks = 0;
};

// A controller over a fake updater; `fake` stays valid as long as the controller lives.
struct FakeUpdaterRig {
    explicit FakeUpdaterRig(DesktopServices &desktop, std::optional<QString> startError = std::nullopt,
                            QUrl downloadURL = QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")))
    {
        controller = std::make_unique<UpdateController>(
            [&](UpdaterUserDriver &driver, UpdaterDelegate &delegate) {
                auto updater = std::make_unique<FakeUpdater>(driver, delegate);
                updater->startError = startError;
                fake = updater.get();
                return updater;
            },
            desktop, std::move(downloadURL));
    }

    FakeUpdater *fake = nullptr;
    std::unique_ptr<UpdateController> controller;
};

} // namespace brisola::test
