#pragma once

#include "render/output/ChartPageSchemeHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace brisola::test {

// The web engine needs its URL scheme and context sharing before the application object exists;
// the shared test main creates that object, so this runs during static initialisation.
inline const bool webEngineReady = [] {
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
    return true;
}();

inline QString readSource(const QString &relative)
{
    QFile file(QStringLiteral(BRISOLA_SOURCE_DIR "/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// A chart page in the markup the renderer writes, with our real style sheet and page script.
// head is extra markup for the head (a stand-in message handler, fixture styles).
inline QString chartPage(const QString &bodyClass, const QString &firstSheetSystems, const QString &head = {},
                         bool withScript = true, bool withTemplate = true)
{
    const QString footer = QStringLiteral("<div class=\"footer\"><span></span><span "
                                          "class=\"num\"></span><span>Charted with Brisola</span></div>");
    QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>") +
        readSource(QStringLiteral("src/render/page/chart-page.css")) + QStringLiteral("</style>") + head +
        QStringLiteral("</head><body class=\"") + bodyClass + QStringLiteral("\">") +
        QStringLiteral("<section class=\"page\"><div class=\"header\"><span class=\"kind\">Chart</span>"
                       "<span class=\"title\">Fixture</span><span class=\"badgebox\"></span></div>"
                       "<div class=\"systems\">") +
        firstSheetSystems + QStringLiteral("</div>") + footer + QStringLiteral("</section>");
    if (withTemplate)
        html += QStringLiteral(
                    "<template id=\"sheet-tpl\"><section class=\"page\"><div class=\"running\">Fixture</div>"
                    "<div class=\"systems\"></div>") +
                footer + QStringLiteral("</section></template>");
    if (withScript)
        html += QStringLiteral("<script>") + readSource(QStringLiteral("src/render/page/chart-page.js")) +
                QStringLiteral("</script>");
    return html + QStringLiteral("</body></html>");
}

// A system of a fixed height, so pagination does not depend on fonts.
inline QString fixedSystem(const QString &label, double height)
{
    return QStringLiteral("<div class=\"system\" style=\"height:%1px\">%2</div>").arg(height).arg(label);
}

} // namespace brisola::test
