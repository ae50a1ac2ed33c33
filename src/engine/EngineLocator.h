#pragma once

#include <QString>

// Where the installed engine lives: its start script, its models and its working directory.
namespace brisola::EngineLocator {

// "Brisola/Engine/BrisolaEngine.bundle/Contents/Resources" under the user's data folder; empty when
// the system names no data folder (the engine then counts as not installed).
QString installedEngineRoot();

inline QString defaultRoot()
{
    return installedEngineRoot();
}

QString startScript(const QString &root);  // root + "/scripts/BZRunServer.sh"
QString modelsFolder(const QString &root); // root + "/models"

} // namespace brisola::EngineLocator
