/*
 * Entry point: links the QML plugins statically, does the pre-application setup, then builds the
 * launched app. It returns 1 when no window was made and otherwise runs the event loop.
 */
#include "app/AppLaunch.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

int main(int argc, char *argv[])
{
    // Runs before QApplication is constructed, as its name requires.
    brisola::AppLaunch::beforeApplication();
    QApplication app(argc, argv);
    const brisola::LaunchedApp launched;
    if (!launched.window())
        return 1;
    return app.exec();
}
