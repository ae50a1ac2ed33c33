/*
 * Installs identity options into an IdentityConfig unless it is already configured: the located
 * file is parsed and applied when it can be. If no options come from it, one of two errors is
 * logged. A file that exists but has a readFailure reason also stores that reason through
 * setUnavailableReason. Any other case is logged as a missing file.
 */
#include "app/IdentityBootstrap.h"
#include "core/LogCategories.h"

#include "account/IdentityConfig.h"

#include <QFileInfo>

namespace brisola {

namespace IdentityBootstrap {

QString fileName()
{
    return QStringLiteral("identity.json");
}

void configureIfNeeded(IdentityConfig &config, const std::function<QString()> &locate)
{
    if (config.isConfigured())
        return;
    // An empty std::function counts as no file found, the same as a locator that returns empty.
    const QString path = locate ? locate() : QString();
    // Clearing first means a stale reason from an earlier attempt never survives a success or a
    // missing-file outcome.
    config.setUnavailableReason({});
    if (!path.isEmpty()) {
        if (std::optional<IdentityOptions> options = IdentityConfig::optionsFromFile(path)) {
            config.configure(*options);
            return;
        }
        // A file that is there but cannot be read is no missing file: its owner has to act on it.
        if (const QString failure = IdentityConfig::readFailure(path); !failure.isEmpty()) {
            qCCritical(identityBootstrapLog).noquote()
                << QStringLiteral("%1 cannot be read (%2); authentication will remain unavailable")
                       .arg(path, failure);
            config.setUnavailableReason(
                QStringLiteral(
                    "Sign-in is not set up: Brisola cannot read its identity configuration %1 (%2). Make "
                    "that file readable for your user, or see the README under “Signing in”.")
                    .arg(path, failure));
            return;
        }
    }
    // With no path the generic name is reported. With a path that gave no options and no read
    // failure, that path's own file name is reported.
    const QString name = path.isEmpty() ? fileName() : QFileInfo(path).fileName();
    qCCritical(identityBootstrapLog).noquote()
        << name + QStringLiteral(" is missing; authentication will remain unavailable");
}

void configureIfNeeded(IdentityConfig &config)
{
    configureIfNeeded(config, [] { return IdentityConfig::locateFile(); });
}

} // namespace IdentityBootstrap

} // namespace brisola
