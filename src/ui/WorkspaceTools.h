#pragma once

#include <QObject>
#include <QQmlComponent>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The top bar's tool slot. A working area publishes its title view and its tools under its owner
// id ("chartEditor", "scoreReader", "stems") and clears them again when it goes away; a clear by
// anyone but the current owner is ignored, so the order in which an old area's clear and a new
// area's publish arrive does not matter. Views are components the top bar instantiates.
class WorkspaceTools : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent *leading READ leading NOTIFY leadingChanged)
    Q_PROPERTY(QQmlComponent *accessory READ accessory NOTIFY accessoryChanged)
    // Not announced: nothing draws the owner.
    Q_PROPERTY(QString owner READ owner)

public:
    explicit WorkspaceTools(QObject *parent = nullptr);

    QQmlComponent *leading() const { return m_leading; }
    QQmlComponent *accessory() const { return m_accessory; }
    QString owner() const { return m_owner; }

    Q_INVOKABLE void publish(const QString &owner, QQmlComponent *leading, QQmlComponent *accessory);
    Q_INVOKABLE void clear(const QString &owner);
    // The working areas' hop: the same on the main loop's next turn. A publish whose views were
    // destroyed in the meantime (the area went away first) is dropped.
    Q_INVOKABLE void publishLater(const QString &owner, QQmlComponent *leading, QQmlComponent *accessory);
    // With the publisher's view, the clear is dropped when by its turn the slot no longer shows
    // that view: another screen of the same kind has published since, or the view went away.
    Q_INVOKABLE void clearLater(const QString &owner, QQmlComponent *view = nullptr);

signals:
    void leadingChanged();
    void accessoryChanged();

private:
    void watch(QQmlComponent *view);
    void viewDestroyed(QObject *view);

    // Raw pointers, dropped (with an announcement) when their component is destroyed.
    QQmlComponent *m_leading = nullptr;
    QQmlComponent *m_accessory = nullptr;
    QString m_owner; // null while the slot is empty
};

} // namespace brisola
