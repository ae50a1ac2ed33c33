#pragma once

#include <QString>

#include <functional>

namespace brisola {

class IdentityConfig;

// Installs the identity service configuration once per process, from the configuration file
// IdentityConfig::locateFile finds. Without a usable file it logs one error and the launch goes on;
// sign-in then stays unavailable. A file that is there but cannot be read is logged as such, and
// its reason is kept for the sign-in card.
namespace IdentityBootstrap {

// The configuration file's name, as the missing-file message gives it.
QString fileName();

// `locate` gives the configuration file's path, or empty when there is none.
void configureIfNeeded(IdentityConfig &config, const std::function<QString()> &locate);
// With the standard look-up (IdentityConfig::locateFile).
void configureIfNeeded(IdentityConfig &config);

} // namespace IdentityBootstrap

} // namespace brisola
