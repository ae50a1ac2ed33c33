#pragma once

#include <QString>

namespace brisola {

// The web view as the chart web view's coordinator sees it: load a page, run a script in it
// (result and errors ignored), read and set the page zoom. Tests put a recording fake here.
class ChartPageHost {
public:
    virtual ~ChartPageHost() = default;
    virtual void load(const QString &html) = 0;
    virtual void runJavaScript(const QString &script) = 0;
    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;
};

} // namespace brisola
