#pragma once

#include <QByteArray>
#include <QString>

namespace brisola::WebEngineStartup {

// The web engine's sandbox refuses to start for the superuser and ends the whole process when the
// first page is made; as root it needs "--no-sandbox" among its flags.
QByteArray withoutSandbox(const QByteArray &flags);

// Before the web engine is initialised: for the superuser, adds "--no-sandbox" to
// QTWEBENGINE_CHROMIUM_FLAGS (keeping the flags already there) and returns the one line to tell
// the user; otherwise, or when the flag is already there, changes nothing and returns nothing.
QString prepare(bool isSuperuser);

} // namespace brisola::WebEngineStartup
