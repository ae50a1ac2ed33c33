/*
 * Holds one owner's pair of view components for the top bar and lets only that owner clear them.
 * The Later variants post the same calls to the next event-loop turn and drop them if their views
 * died in the meantime. publish never leaves the owner null, and destroyed components leave the
 * slot through watch and viewDestroyed.
 */
#include "ui/WorkspaceTools.h"

#include <QPointer>
#include <QTimer>

namespace brisola {

WorkspaceTools::WorkspaceTools(QObject *parent) : QObject(parent) {}

void WorkspaceTools::publish(const QString &owner, QQmlComponent *leading, QQmlComponent *accessory)
{
    // An empty id would read as "no owner"; keep the slot's invariant that a filled slot has one.
    m_owner = owner.isNull() ? QStringLiteral("") : owner;
    m_leading = leading;
    watch(leading);
    emit leadingChanged();
    m_accessory = accessory;
    watch(accessory);
    emit accessoryChanged();
}

void WorkspaceTools::clear(const QString &owner)
{
    if (m_owner.isNull() || m_owner != owner)
        return;
    m_owner = QString();
    m_leading = nullptr;
    emit leadingChanged();
    m_accessory = nullptr;
    emit accessoryChanged();
}

void WorkspaceTools::publishLater(const QString &owner, QQmlComponent *leading, QQmlComponent *accessory)
{
    QTimer::singleShot(0, this,
                       [this, owner, leadingView = QPointer<QQmlComponent>(leading),
                        hadLeading = leading != nullptr, accessoryView = QPointer<QQmlComponent>(accessory),
                        hadAccessory = accessory != nullptr] {
                           if ((hadLeading && !leadingView) || (hadAccessory && !accessoryView))
                               return;
                           publish(owner, leadingView, accessoryView);
                       });
}

void WorkspaceTools::clearLater(const QString &owner, QQmlComponent *view)
{
    QTimer::singleShot(0, this,
                       [this, owner, mine = QPointer<QQmlComponent>(view), hadView = view != nullptr] {
                           // Without a view the clear goes ahead by owner alone. With one, it runs
                           // only if the view is still alive and still held in either slot.
                           if (hadView && (!mine || (m_leading != mine && m_accessory != mine)))
                               return;
                           clear(owner);
                       });
}

void WorkspaceTools::watch(QQmlComponent *view)
{
    // A publisher torn down before its clear arrives must not leave the bar holding a dead view.
    if (view)
        connect(view, &QObject::destroyed, this, &WorkspaceTools::viewDestroyed, Qt::UniqueConnection);
}

void WorkspaceTools::viewDestroyed(QObject *view)
{
    if (view == m_leading) {
        m_leading = nullptr;
        emit leadingChanged();
    }
    if (view == m_accessory) {
        m_accessory = nullptr;
        emit accessoryChanged();
    }
}

} // namespace brisola
