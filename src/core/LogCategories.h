#pragma once

#include <QLoggingCategory>

// One logging category per area, all named here so that a failure an area passes over on purpose
// can still be found in the log under the area's name ("com.brisola.mac.<Category>").
Q_DECLARE_LOGGING_CATEGORY(chartDocumentLog)     // chart
Q_DECLARE_LOGGING_CATEGORY(engineLog)            // engine
Q_DECLARE_LOGGING_CATEGORY(chartPDFLog)          // render
Q_DECLARE_LOGGING_CATEGORY(libraryLog)           // library
Q_DECLARE_LOGGING_CATEGORY(practicePlaybackLog)  // playback
Q_DECLARE_LOGGING_CATEGORY(chartEditorLog)       // editor
Q_DECLARE_LOGGING_CATEGORY(scoreReaderLog)       // reader
Q_DECLARE_LOGGING_CATEGORY(stemsLog)             // stems
Q_DECLARE_LOGGING_CATEGORY(authLog)              // account
Q_DECLARE_LOGGING_CATEGORY(workspaceLog)         // screens
Q_DECLARE_LOGGING_CATEGORY(updatesLog)           // updates
Q_DECLARE_LOGGING_CATEGORY(identityBootstrapLog) // app
Q_DECLARE_LOGGING_CATEGORY(platformLog)          // platform
