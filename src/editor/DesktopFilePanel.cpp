#include "editor/DesktopFilePanel.h"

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

// Turns the dialog's two outcomes into one signal a coroutine can wait for.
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

const char *dialogSource = R"(import QtQuick
import QtQuick.Dialogs
FileDialog {}
)";

} // namespace

DesktopFilePanel::DesktopFilePanel(QQmlEngine *engine) : m_engine(engine) {}

QCoro::Task<std::optional<QUrl>> DesktopFilePanel::chooseFile(Request request)
{
    return run({{QStringLiteral("title"), request.title},
                {QStringLiteral("nameFilters"), request.nameFilters},
                {QStringLiteral("fileMode"), 0}}); // FileDialog.OpenFile
}

QCoro::Task<std::optional<QUrl>> DesktopFilePanel::chooseSaveFile(SaveRequest request)
{
    return run(
        {{QStringLiteral("title"), request.title},
         {QStringLiteral("nameFilters"), request.nameFilters},
         {QStringLiteral("defaultSuffix"), request.defaultSuffix},
         {QStringLiteral("selectedFile"), QUrl::fromLocalFile(QDir::home().filePath(request.proposedName))},
         {QStringLiteral("fileMode"), 2}}); // FileDialog.SaveFile
}

QCoro::Task<std::optional<QUrl>> DesktopFilePanel::run(QVariantMap properties)
{
    if (!m_engine)
        co_return std::nullopt;
    // The dialog belongs over the application's window (the one with the focus, else the first).
    QWindow *owner = QGuiApplication::focusWindow();
    if (!owner && !QGuiApplication::topLevelWindows().isEmpty())
        owner = QGuiApplication::topLevelWindows().constFirst();
    if (owner)
        properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue(owner));
    QQmlComponent component(m_engine);
    component.setData(dialogSource, QUrl(QStringLiteral("brisola:DesktopFilePanel.qml")));
    // The dialogs' module may still be loading its plugin.
    while (component.isLoading())
        co_await qCoro(&component, &QQmlComponent::statusChanged);
    std::unique_ptr<QObject> dialog(component.isReady() ? component.createWithInitialProperties(properties)
                                                        : nullptr);
    if (!dialog) {
        qWarning().noquote() << QStringLiteral("The file panel could not be shown:")
                             << component.errorString();
        co_return std::nullopt;
    }
    DialogOutcome outcome;
    QObject::connect(dialog.get(), SIGNAL(accepted()), &outcome, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), &outcome, SLOT(reject()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    const bool accepted = co_await qCoro(&outcome, &DialogOutcome::finished);
    if (!accepted)
        co_return std::nullopt;
    const QUrl chosen = dialog->property("selectedFile").toUrl();
    if (!chosen.isLocalFile())
        co_return std::nullopt;
    co_return chosen;
}

} // namespace brisola

#include "DesktopFilePanel.moc"
