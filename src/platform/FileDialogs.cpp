#include "platform/FileDialogs.h"

#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariantMap>
#include <QWindow>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace brisola {

namespace {

// Turns a dialog's two outcomes into one signal a coroutine can wait for.
class DialogOutcome : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void accept() { emit finished(true); }
    void reject() { emit finished(false); }

signals:
    void finished(bool accepted);
};

const char *fileDialogSource = R"(import QtQuick
import QtQuick.Dialogs
FileDialog {}
)";

// Qt's own folder dialog selects the first folder inside each folder the user enters, and none
// (its confirm button greyed) in a folder without any: here the folder entered is the choice,
// unhighlighted in the list, until the user picks one inside it.
const char *folderDialogSource = R"(import QtQuick
import QtQuick.Dialogs
FolderDialog {
    id: dialog
    function chooseEnteredFolder() {
        const window = dialog.parentWindow;
        const root = window && window.contentItem ? (window.contentItem.parent || window.contentItem) : null;
        const pending = root ? [root] : [];
        while (pending.length > 0) {
            const item = pending.pop();
            if (item.objectName === "folderDialogListView")
                item.currentIndex = -1;
            else
                for (let i = 0; i < item.children.length; ++i)
                    pending.push(item.children[i]);
        }
        dialog.selectedFolder = dialog.currentFolder;
    }
    onCurrentFolderChanged: chooseEnteredFolder()
    onVisibleChanged: if (visible) chooseEnteredFolder()
}
)";

} // namespace

FileDialogs::FileDialogs(DialogFolders &folders) : m_folders(folders) {}

void FileDialogs::setEngine(QQmlEngine *engine)
{
    m_engine = engine;
}

QCoro::Task<std::optional<QUrl>> FileDialogs::run(Request request)
{
    if (!m_engine)
        co_return std::nullopt;
    const QString start = m_folders.startFolder(request.kind);
    QVariantMap properties{{QStringLiteral("title"), request.title},
                           {QStringLiteral("currentFolder"), QUrl::fromLocalFile(start)}};
    switch (request.mode) {
    case Mode::OpenFile:
        properties.insert(QStringLiteral("fileMode"), 0); // FileDialog.OpenFile
        properties.insert(QStringLiteral("nameFilters"), request.nameFilters);
        break;
    case Mode::SaveFile:
        properties.insert(QStringLiteral("fileMode"), 2); // FileDialog.SaveFile
        properties.insert(QStringLiteral("nameFilters"), request.nameFilters);
        properties.insert(QStringLiteral("defaultSuffix"), request.defaultSuffix);
        properties.insert(QStringLiteral("selectedFile"),
                          QUrl::fromLocalFile(QDir(start).filePath(request.proposedName)));
        // Qt's own dialog labels every confirm button "Open".
        if (request.acceptLabel.isEmpty())
            request.acceptLabel = QStringLiteral("Save");
        break;
    case Mode::Folder:
        break;
    }
    if (!request.acceptLabel.isEmpty())
        properties.insert(QStringLiteral("acceptLabel"), request.acceptLabel);
    // The dialog belongs over the application's window (the one with the focus, else the first).
    QWindow *owner = QGuiApplication::focusWindow();
    if (!owner && !QGuiApplication::topLevelWindows().isEmpty())
        owner = QGuiApplication::topLevelWindows().constFirst();
    if (owner)
        properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue(owner));

    QQmlComponent component(m_engine);
    component.setData(request.mode == Mode::Folder ? folderDialogSource : fileDialogSource,
                      QUrl(QStringLiteral("brisola:FileDialogs.qml")));
    // The dialogs' module may still be loading its plugin.
    while (component.isLoading())
        co_await qCoro(&component, &QQmlComponent::statusChanged);
    std::unique_ptr<QObject> dialog(component.isReady() ? component.createWithInitialProperties(properties)
                                                        : nullptr);
    if (!dialog) {
        qWarning().noquote() << QStringLiteral("The file dialog could not be shown:")
                             << component.errorString();
        co_return std::nullopt;
    }
    DialogOutcome outcome;
    QObject::connect(dialog.get(), SIGNAL(accepted()), &outcome, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), &outcome, SLOT(reject()));
    m_shown = dialog.get();
    QMetaObject::invokeMethod(dialog.get(), "open");
    const bool accepted = co_await qCoro(&outcome, &DialogOutcome::finished);
    if (!accepted)
        co_return std::nullopt;
    const QUrl chosen =
        dialog->property(request.mode == Mode::Folder ? "selectedFolder" : "selectedFile").toUrl();
    if (!chosen.isLocalFile())
        co_return std::nullopt;
    if (request.mode == Mode::Folder)
        m_folders.rememberFolder(request.kind, chosen.toLocalFile());
    else
        m_folders.rememberFile(request.kind, chosen.toLocalFile());
    co_return chosen;
}

} // namespace brisola

#include "FileDialogs.moc"
