#include "updates/ApplicationUpdates.h"

#include "updates/AppRelease.h"

#include <QSettings>

namespace brisola {

namespace {

// Stands in until the application's own updater is built in: it refuses to start, so the gate
// shows why instead of opening without a check.
class MissingUpdater final : public Updater {
public:
    void start() override { throw UpdateError(QStringLiteral("this build has no updater.")); }
    bool canCheckForUpdates() const override { return false; }
    bool sessionInProgress() const override { return false; }
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override {}
};

} // namespace

std::unique_ptr<UpdateController> makeApplicationUpdateController(DesktopServices &desktop, QObject *parent)
{
    QSettings settings;
    return std::make_unique<UpdateController>(
        [](UpdaterUserDriver &, UpdaterDelegate &) { return std::make_unique<MissingUpdater>(); }, desktop,
        AppRelease::downloadURL(settings, std::nullopt), parent);
}

} // namespace brisola
