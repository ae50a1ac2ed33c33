/*
 * Shows a QtQuick.Dialogs FolderDialog built from inline QML and awaits the user's answer as a
 * coroutine. chooseFolder compiles the source on the engine, waits while it loads, creates the
 * dialog with its title, accept label and an owner window, then opens it and suspends until
 * FolderDialogOutcome reports accepted or rejected. The dialog is held in a unique_ptr local to
 * the coroutine, so it is destroyed when the coroutine returns.
 */
#include "stems/DesktopFolderChooser.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QVariantMap>
#include <QWindow>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace brisola {

namespace {

// Turns the dialog's two outcomes into one signal a coroutine can wait for.
class FolderDialogOutcome : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    // The dialog's signals exist only in QML, so these slots are connected by their string names
    // at run time.
    void accept() { emit finished(true); }
    void reject() { emit finished(false); }

signals:
    // One signal carrying the outcome lets the coroutine wait on a single co_await, whichever
    // button was pressed.
    void finished(bool accepted);
};

const char *dialogSource = R"(import QtQuick
import QtQuick.Dialogs
FolderDialog {}
)";

} // namespace

DesktopFolderChooser::DesktopFolderChooser(QQmlEngine *engine) : m_engine(engine) {}

QCoro::Task<std::optional<QString>> DesktopFolderChooser::chooseFolder(QString title, QString acceptLabel)
{
    if (!m_engine)
        co_return std::nullopt;
    QVariantMap properties{{QStringLiteral("title"), title}, {QStringLiteral("acceptLabel"), acceptLabel}};
    // The dialog is owned by the focused window, else by the first top-level window; with neither,
    // parentWindow is left unset.
    QWindow *owner = QGuiApplication::focusWindow();
    if (!owner && !QGuiApplication::topLevelWindows().isEmpty())
        owner = QGuiApplication::topLevelWindows().constFirst();
    if (owner)
        properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue(owner));
    QQmlComponent component(m_engine);
    // The URL only names the in-memory source, for example in error messages.
    component.setData(dialogSource, QUrl(QStringLiteral("brisola:DesktopFolderChooser.qml")));
    // The dialogs' module may still be loading its plugin.
    while (component.isLoading())
        co_await qCoro(&component, &QQmlComponent::statusChanged);
    // A component that ended in an error creates nothing, and the null dialog takes the warning
    // branch.
    std::unique_ptr<QObject> dialog(component.isReady() ? component.createWithInitialProperties(properties)
                                                        : nullptr);
    if (!dialog) {
        qWarning().noquote() << QStringLiteral("The folder dialog could not be shown:")
                             << component.errorString();
        co_return std::nullopt;
    }
    FolderDialogOutcome outcome;
    QObject::connect(dialog.get(), SIGNAL(accepted()), &outcome, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), &outcome, SLOT(reject()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    // Suspends until the user accepts or rejects; the dialog and the outcome object stay alive in
    // the coroutine frame meanwhile.
    const bool accepted = co_await qCoro(&outcome, &FolderDialogOutcome::finished);
    if (!accepted)
        co_return std::nullopt;
    const QUrl chosen = dialog->property("selectedFolder").toUrl();
    // A folder that is not a local file is treated like a cancel.
    if (!chosen.isLocalFile())
        co_return std::nullopt;
    co_return chosen.toLocalFile();
}

} // namespace brisola

#include "DesktopFolderChooser.moc"
