#pragma once

#include <QSettings>
#include <QString>
#include <QUrl>

#include <optional>

namespace brisola {

// Where a user downloads the application by hand when an update cannot be installed.
namespace AppRelease {

// The address used when none is configured, or the configured one is not https: a placeholder
// until the maker's download host is known.
QUrl builtInDownloadURL();

// The configured address when it is an absolute https address, else the fallback.
QUrl downloadURL(const std::optional<QString> &configured, const QUrl &fallback);

// The settings key "BZDownloadURL" over the information key of that name; the fallback is the
// setting "BuiltInDownloadURL" (an https address) or builtInDownloadURL().
QUrl downloadURL(const QSettings &settings, const std::optional<QString> &infoValue);

} // namespace AppRelease

} // namespace brisola
