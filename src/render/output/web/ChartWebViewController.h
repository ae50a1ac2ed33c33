#pragma once

#include "render/ChartA4Layout.h"
#include "render/output/ChartBridge.h"
#include "render/output/ChartPageHost.h"
#include "render/output/ChartWebViewCoordinator.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QQuickWebEngineProfile>

#include <optional>

class QQmlWebChannel;

namespace brisola {

class ChartPageSchemeHandler;

// The C++ half of ChartWebView.qml: takes what the chart editor shows, decides through the
// coordinator what the web view must do (load, run a script, zoom) and turns the page's bridge
// messages into the editor's actions. The QML half carries out the requests and reports loads.
class ChartWebViewController : public QObject, private ChartPageHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant layout READ layout WRITE setLayout NOTIFY layoutChanged)
    Q_PROPERTY(qint64 structure READ structure WRITE setStructure NOTIFY structureChanged)
    Q_PROPERTY(double paneWidth READ paneWidth WRITE setPaneWidth NOTIFY paneWidthChanged)
    Q_PROPERTY(QString litMeasure READ litMeasure WRITE setLitMeasure NOTIFY litMeasureChanged)
    Q_PROPERTY(int litBeat READ litBeat WRITE setLitBeat NOTIFY litBeatChanged)
    Q_PROPERTY(QVariantMap sections READ sections WRITE setSections NOTIFY sectionsChanged)
    Q_PROPERTY(QString scrollTarget READ scrollTarget WRITE setScrollTarget NOTIFY scrollTargetChanged)
    Q_PROPERTY(QObject *channel READ channel CONSTANT)
    Q_PROPERTY(QString bridgeScript READ bridgeScript CONSTANT)
    Q_PROPERTY(double zoom READ requestedZoom NOTIFY zoomRequested)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    explicit ChartWebViewController(QObject *parent = nullptr);
    ~ChartWebViewController() override;

    // The layout as a QVariant holding a ChartA4Layout (what the editor's model hands to QML).
    QVariant layout() const { return QVariant::fromValue(m_layout); }
    void setLayout(const QVariant &layout);
    void setChartLayout(const ChartA4Layout &layout);
    qint64 structure() const { return m_structure; }
    void setStructure(qint64 structure);
    double paneWidth() const { return m_paneWidth; }
    void setPaneWidth(double width);
    QString litMeasure() const { return m_litMeasure; }
    void setLitMeasure(const QString &measure);
    int litBeat() const { return m_litBeat; }
    void setLitBeat(int beat); // below 0: nothing sounds
    QVariantMap sections() const { return m_sections; }
    void setSections(const QVariantMap &sections);
    QString scrollTarget() const { return m_scrollTarget; }
    void setScrollTarget(const QString &measure);

    QObject *channel() const;
    static QString bridgeScript();
    double requestedZoom() const { return m_requestedZoom; }
    bool isLoading() const { return m_writingFirstPage || m_coordinator.isLoading(); }

    // Serves pages through this profile and limits what they may load.
    Q_INVOKABLE void attachProfile(QQuickWebEngineProfile *profile);
    // Only our current page may be shown; every other navigation is refused.
    Q_INVOKABLE bool acceptsNavigation(const QUrl &url, bool mainFrame) const;
    Q_INVOKABLE void pageLoadFinished(bool succeeded, const QUrl &url);
    Q_INVOKABLE void viewZoomChanged(double zoom) { m_viewZoom = zoom; }

    const ChartWebViewCoordinator &coordinator() const { return m_coordinator; }
    // Tests show fixture pages instead of the rendered chart; these are written on the main thread.
    void setPageRenderer(ChartWebViewCoordinator::PageRenderer renderer)
    {
        m_writesFirstPageApart = false;
        m_coordinator.setRenderer(std::move(renderer));
    }
    void setPartsRenderer(ChartWebViewCoordinator::PartsRenderer renderer)
    {
        m_writesFirstPageApart = false;
        m_coordinator.setPartsRenderer(std::move(renderer));
    }
    // A page and its parts as one pair (the chart page's by default). A page to load is written
    // with its parts on a worker thread, so they may be called there.
    void setRenderers(ChartWebViewCoordinator::PageRenderer page,
                      ChartWebViewCoordinator::PartsRenderer parts);
    QUrl currentPage() const { return m_currentPage; }

signals:
    void layoutChanged();
    void structureChanged();
    void paneWidthChanged();
    void litMeasureChanged();
    void litBeatChanged();
    void sectionsChanged();
    void scrollTargetChanged();
    void loadingChanged();

    // Requests to the web view.
    void loadRequested(const QUrl &url);
    void scriptRequested(const QString &script);
    void zoomRequested(double zoom);

    // The page's messages, validated.
    void editRequested(const brisola::ChartEdit &edit);
    void seekRequested(const QString &measure, int beat);
    void toggleBreakRequested(const QString &measure);
    void revertRequested(const QString &measure, const QString &kind);
    void copyMeasureRequested();
    void pasteMeasureRequested();
    void undoRequested();
    // The scroll target was shown; the editor sets its own back to none.
    void scrollTargetHandled();

private:
    void load(const QString &html) override;
    void runJavaScript(const QString &script) override;
    double zoom() const override { return m_viewZoom; }
    void setZoom(double zoom) override;

    void scheduleUpdate();
    void flush();
    // Whether the page to load, for this layout and these titles, still has to be written first.
    bool needsFirstPage(const ChartWebViewRecord &record) const;
    bool hasFirstPageFor(const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) const;
    void writeFirstPage(const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections);

    // A page to load and its parts, written on a worker thread: a long chart's page would hold
    // the main thread for tens of milliseconds.
    struct FirstPage {
        ChartA4Layout layout;
        ChartHTMLRenderer::SectionTitles sections;
        QString page;
        ChartHTMLRenderer::PageParts parts;
    };
    ChartWebViewCoordinator::PageRenderer m_pageWriter;
    ChartWebViewCoordinator::PartsRenderer m_partsWriter;
    bool m_writesFirstPageApart = true;
    bool m_writingFirstPage = false;
    // Kept until the page it was written for has loaded and its parts were taken.
    std::optional<FirstPage> m_firstPage;

    ChartWebViewCoordinator m_coordinator;
    QQmlWebChannel *m_channel = nullptr;
    QPointer<ChartPageSchemeHandler> m_pages;
    QUrl m_currentPage;
    bool m_updatePending = false;

    ChartA4Layout m_layout;
    qint64 m_structure = 0;
    qint64 m_revision = 0; // one more for every layout and every set of section titles
    double m_paneWidth = 0;
    QString m_litMeasure;
    int m_litBeat = -1;
    QVariantMap m_sections;
    QString m_scrollTarget;
    double m_viewZoom = 1.0;
    double m_requestedZoom = 1.0;
};

} // namespace brisola

Q_DECLARE_METATYPE(brisola::ChartA4Layout)
