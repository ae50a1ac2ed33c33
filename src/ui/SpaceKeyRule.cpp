#include "ui/SpaceKeyRule.h"

#include "render/ChartTextEditing.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace brisola {

bool SpaceKeyRule::togglesPlayback(QQuickWindow *window, bool chartTextEditing)
{
    // The chart bridge keeps the process-wide flag; the caller's own flag only adds to it.
    if (chartTextEditing || ChartTextEditing::isActive())
        return false;
    const QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    return !(focused && focused->flags().testFlag(QQuickItem::ItemAcceptsInputMethod));
}

} // namespace brisola
