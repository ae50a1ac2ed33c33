#pragma once

#include "updates/Updater.h"

namespace brisola {

// The updater of a build that names no release feed. Such a copy is updated by whoever installed
// it (a distribution's packages, a new build), as Linux programs usually are: every check finds
// nothing to install, so the gate lets the user in, and the log says why when it starts.
class NoFeedUpdater final : public Updater {
public:
    explicit NoFeedUpdater(UpdaterDelegate &delegate) : m_delegate(delegate) {}

    // The one log line of the run.
    static QString startNote();

    void start() override;
    // Nothing to ask, so "Check for updates…" stays off.
    bool canCheckForUpdates() const override { return false; }
    bool sessionInProgress() const override { return false; }
    void checkForUpdates() override { checkForUpdatesInBackground(); }
    void checkForUpdatesInBackground() override;

private:
    UpdaterDelegate &m_delegate;
};

} // namespace brisola
