#pragma once

#include "chart/ChartDocument.h"

#include <QMetaType>

#include <vector>

namespace brisola {

// The resolved beats as the playback model hands them to the page view through QML, unchanged.
using ScoreBeatList = std::vector<ResolvedChartBeat>;

} // namespace brisola

Q_DECLARE_METATYPE(brisola::ScoreBeatList)
