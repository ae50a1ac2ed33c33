#pragma once

#include <QString>
#include <QStringList>

namespace brisola {

// The one table from the screens' symbol names to the bundled icon drawings.
namespace SymbolTable {

// The drawing's file name without extension; empty for an unknown symbol.
QString drawingName(const QString &symbolName);
// The compiled-in resource path of the drawing (":/brisola/symbols/…svg"); empty for an unknown symbol.
QString resourcePath(const QString &symbolName);
QStringList symbolNames();

} // namespace SymbolTable

} // namespace brisola
