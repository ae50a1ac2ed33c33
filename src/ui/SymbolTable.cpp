/*
 * Maps the screens' dotted symbol names to the base names of bundled SVG drawings and derives
 * resource paths from them. One function-local table is the only source; drawingName looks a name
 * up, resourcePath builds on drawingName, and symbolNames lists the table's keys. An unknown name
 * yields an empty string at both lookups, and callers such as SymbolIcon treat that empty result
 * as "draw nothing".
 */
#include "ui/SymbolTable.h"

#include <QHash>

namespace brisola {

namespace {

// The screens name their glyphs after the common system symbol catalogue; each maps to one drawing of
// the bundled open icon set (resources/SYMBOLS, named after the set's own files). Glyphs without an
// exact counterpart get the nearest drawing; "fill" names use the set's filled drawings when it has
// them.
const QHash<QString, QString> &table()
{
    // Built on the first call and kept for the process. Keys must match exactly and are
    // case-sensitive, so "Xmark" is unknown. Several keys can share one drawing, as "metronome"
    // and "metronome.fill" both give "metronome". Values are base names without the ".svg"
    // extension, which resourcePath adds.
    static const QHash<QString, QString> names = {
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("circle-arrow-down")},
        {QStringLiteral("arrow.down.doc"), QStringLiteral("file-download")},
        {QStringLiteral("arrow.left"), QStringLiteral("arrow-left")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrows-up-down")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("arrows-diagonal")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-back-up")},
        {QStringLiteral("backward.fill"), QStringLiteral("player-track-prev-filled")},
        {QStringLiteral("bolt.fill"), QStringLiteral("bolt-filled")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check-filled")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("rosette-discount-check")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("rosette-discount-check-filled")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("shield-check-filled")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("doc"), QStringLiteral("file")},
        {QStringLiteral("doc.badge.arrow.up"), QStringLiteral("file-upload")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("clipboard-copy")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("doc.richtext"), QStringLiteral("file-description")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("drum"), QStringLiteral("drum")},
        {QStringLiteral("ellipsis"), QStringLiteral("dots")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("alert-triangle")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("alert-triangle-filled")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-filled")},
        {QStringLiteral("forward.fill"), QStringLiteral("player-track-next-filled")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("settings-filled")},
        {QStringLiteral("house"), QStringLiteral("home")},
        {QStringLiteral("house.fill"), QStringLiteral("home-filled")},
        {QStringLiteral("icloud.and.arrow.up"), QStringLiteral("cloud-upload")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("filter")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("mappin.and.ellipse"), QStringLiteral("map-pin")},
        {QStringLiteral("metronome"), QStringLiteral("metronome")},
        {QStringLiteral("metronome.fill"), QStringLiteral("metronome")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom-out")},
        {QStringLiteral("music.mic"), QStringLiteral("microphone-2")},
        {QStringLiteral("music.note"), QStringLiteral("music")},
        {QStringLiteral("music.note.list"), QStringLiteral("playlist")},
        {QStringLiteral("number"), QStringLiteral("hash")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("pause.fill"), QStringLiteral("player-pause-filled")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("user-circle")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("photo-plus")},
        {QStringLiteral("play.fill"), QStringLiteral("player-play-filled")},
        {QStringLiteral("play.rectangle"), QStringLiteral("movie")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom-in")},
        {QStringLiteral("questionmark"), QStringLiteral("question-mark")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("logout")},
        {QStringLiteral("rectangle.split.3x1"), QStringLiteral("layout-columns")},
        {QStringLiteral("return"), QStringLiteral("corner-down-left")},
        {QStringLiteral("sidebar.leading"), QStringLiteral("layout-sidebar")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("adjustments-horizontal")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("sparkles.rectangle.stack"), QStringLiteral("stack-2")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("download")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("stack-2-filled")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("tuningfork"), QStringLiteral("tuning-fork")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("wand")},
        {QStringLiteral("waveform"), QStringLiteral("waveform")},
        {QStringLiteral("waveform.badge.plus"), QStringLiteral("music-plus")},
        {QStringLiteral("waveform.slash"), QStringLiteral("volume-off")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi-off")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
    };
    // Returned by reference, so a lookup never copies the table.
    return names;
}

} // namespace

QString SymbolTable::drawingName(const QString &symbolName)
{
    // QHash::value returns a default-constructed, empty QString for a missing key, which is the
    // "unknown" result.
    return table().value(symbolName);
}

QString SymbolTable::resourcePath(const QString &symbolName)
{
    const QString drawing = drawingName(symbolName);
    // Unknown names stay empty rather than becoming a path to a file that does not exist.
    if (drawing.isEmpty())
        return {};
    // E.g. "xmark" gives ":/brisola/symbols/x.svg", and "gearshape.fill" gives
    // ":/brisola/symbols/settings-filled.svg".
    return QStringLiteral(":/brisola/symbols/") + drawing + QStringLiteral(".svg");
}

QStringList SymbolTable::symbolNames()
{
    QStringList names = table().keys();
    // QHash keys come out in no defined order; sorting gives callers a stable, alphabetical list.
    names.sort();
    return names;
}

} // namespace brisola
