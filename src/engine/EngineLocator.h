#pragma once

#include <QString>

// Where the engine lives: its start script, its models and the folder it works in.
namespace brisola::EngineLocator {

// The engine one program runs.
struct Folders {
    QString root;   // holds scripts/BZRunServer.sh and bin/BZServer; empty: no engine
    QString models; // its models
    QString work;   // its working folder: the jobs and their results are written under it

    bool operator==(const Folders &) const = default;
};

// "Brisola/Engine/BrisolaEngine.bundle/Contents/Resources" under the user's data folder, where
// scripts/run installs the engine; empty when the system names no data folder.
QString installedEngineRoot();

// The engine installed with the program (`cmake --install`: <prefix>/libexec/brisola/engine for
// <prefix>/bin/brisola), else the one in the user's data folder. An installed engine may not be
// writable, so it works in the user's cache folder; the user's own works in its root.
Folders locate();
// The same for a program in `programFolder` and the user's data and cache folders.
Folders locate(const QString &programFolder, const QString &dataFolder, const QString &cacheFolder);
// An engine root that holds everything and works in itself.
Folders inRoot(const QString &root);

QString startScript(const QString &root);  // root + "/scripts/BZRunServer.sh"
QString modelsFolder(const QString &root); // root + "/models"

} // namespace brisola::EngineLocator
