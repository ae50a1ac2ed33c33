#pragma once

namespace brisola {

// True while a text field of the chart page has focus: the space-bar play/pause handler reads it
// so that Space types into the chart instead of toggling playback. Main thread only.
namespace ChartTextEditing {

bool isActive();
void setActive(bool active);

} // namespace ChartTextEditing
} // namespace brisola
