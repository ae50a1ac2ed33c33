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
    const QString path = locate ? locate() : QString();
    if (!path.isEmpty()) {
        if (std::optional<IdentityOptions> options = IdentityConfig::optionsFromFile(path)) {
            config.configure(*options);
            return;
        }
    }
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
