#include "ui/SpaceKeyRule.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace brisola {

bool SpaceKeyRule::togglesPlayback(QQuickWindow *window, bool chartTextEditing)
{
    if (chartTextEditing)
        return false;
    const QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    return !(focused && focused->flags().testFlag(QQuickItem::ItemAcceptsInputMethod));
}

} // namespace brisola
