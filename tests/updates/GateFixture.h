/*
 * Builds an UpdateController over a FakeUpdater and a RecordingDesktopServices so that QML tests
 * and picture tools can push the controller into each gate state. Each state method calls the
 * matching report on the fake updater's driver directly, as a real updater would during a session.
 * restart() replaces the whole rig, so controller() then returns a new object and
 * controllerChanged lets bindings follow; the desktop recorder is kept but reset. Counts of
 * background checks and install answers, and the last opened address, are exposed as properties
 * for assertions.
 */
#pragma once

#include "FakeUpdater.h"
#include "RecordingDesktopServices.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace brisola::test {

// An update controller over a fake updater that QML can drive into every gate state.
class GateFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisola::UpdateController *controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(int backgroundChecks READ backgroundChecks)
    Q_PROPERTY(int installReplies MEMBER m_installReplies)
    Q_PROPERTY(QUrl openedUrl READ openedUrl)

public:
    // Starting with a rig means controller(), backgroundChecks() and driver() never meet an empty
    // one.
    explicit GateFixture(QObject *parent = nullptr) : QObject(parent) { restart(QString()); }

    UpdateController *controller() const { return m_rig->controller.get(); }
    int backgroundChecks() const { return m_rig->fake->backgroundChecks; }
    QUrl openedUrl() const { return m_desktop.openedUrls.empty() ? QUrl() : m_desktop.openedUrls.back(); }

    // A new controller; a non-empty error makes its updater fail to start.
    Q_INVOKABLE void restart(const QString &startError)
    {
        m_desktop.openedUrls.clear();
        m_desktop.answersLater = false;
        m_installReplies = 0;
        auto rig = std::make_unique<FakeUpdaterRig>(
            m_desktop, startError.isEmpty() ? std::nullopt : std::optional<QString>(startError),
            QUrl(QStringLiteral("https://downloads.example.com/Brisola.tar.gz")));
        // The old rig lives until the function returns, so the old controller still exists while
        // controllerChanged is emitted.
        std::swap(rig, m_rig);
        emit controllerChanged();
    }
    // The desktop's verdict on an opened address waits for answerOpeners, as a real opener's exit does.
    Q_INVOKABLE void setOpenersAnswerLater(bool later) { m_desktop.answersLater = later; }
    Q_INVOKABLE void answerOpeners(bool opened) { m_desktop.answerPending(opened); }
    Q_INVOKABLE void check() { driver().showUserInitiatedUpdateCheck(); }
    Q_INVOKABLE void offer(const QString &version)
    {
        // Only an Install answer is counted in installReplies.
        driver().showUpdateFound({version, 1000}, UpdateStage::NotDownloaded, [this](UpdateChoice choice) {
            if (choice == UpdateChoice::Install)
                ++m_installReplies;
        });
    }
    Q_INVOKABLE void startDownload()
    {
        // Offers 2.0 and has the controller check before reporting the download's start, so the
        // download reports follow an offer.
        offer(QStringLiteral("2.0"));
        m_rig->controller->checkForUpdates();
        driver().showDownloadInitiated();
    }
    Q_INVOKABLE void download(double expected, double received)
    {
        startDownload();
        // QML numbers arrive as doubles; download(48200000, 19280000) shows 40 percent.
        driver().showDownloadDidReceiveExpectedContentLength(std::uint64_t(expected));
        driver().showDownloadDidReceiveData(std::uint64_t(received));
    }
    Q_INVOKABLE void unpack(double fraction)
    {
        driver().showDownloadDidStartExtractingUpdate();
        // A fraction of 0 reports only that unpacking started.
        if (fraction > 0)
            driver().showExtractionReceivedProgress(fraction);
    }
    Q_INVOKABLE void install()
    {
        driver().showReadyToInstallAndRelaunch([](UpdateChoice) {});
    }
    Q_INVOKABLE void fail(const QString &message)
    {
        driver().showUpdaterError(UpdateError(message), [] {});
    }
    Q_INVOKABLE void ready()
    {
        driver().showUpdateNotFound(UpdateError(QString()), [] {});
    }

signals:
    void controllerChanged();

private:
    // The driver belongs to the current fake, so it is valid only until the next restart.
    UpdaterUserDriver &driver() { return m_rig->fake->driver; }

    RecordingDesktopServices m_desktop;
    std::unique_ptr<FakeUpdaterRig> m_rig;
    int m_installReplies = 0;
};

} // namespace brisola::test
