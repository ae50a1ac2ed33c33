/*
 * Keeps the chart page's text-focus flag as one unsynchronized process-wide Boolean.
 */
#include "render/ChartTextEditing.h"

namespace brisola::ChartTextEditing {
namespace {
bool active = false;
}

bool isActive()
{
    return active;
}

void setActive(bool value)
{
    active = value;
}

} // namespace brisola::ChartTextEditing
