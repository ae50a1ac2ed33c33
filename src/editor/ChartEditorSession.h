#pragma once

#include "editor/ChartEditorViewModel.h"
#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brisola {

// The chart editor screen's hold on its editing model: once QML has set the transcription's id,
// the store and the output factory, it reads the record from the store and makes the model with
// the store's engine jobs and a practice player on a fresh output. The model lives as long as
// this element. The chart is read on a worker thread; the model appears when it is read.
class ChartEditorSession : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString projectID READ projectID WRITE setProjectID NOTIFY projectIDChanged)
    Q_PROPERTY(QObject *store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(QObject *audioOutputFactory READ factoryObject WRITE setFactoryObject NOTIFY
                   audioOutputFactoryChanged)
    Q_PROPERTY(brisola::ChartEditorViewModel *model READ model NOTIFY modelChanged)
    // title, coverURL (undefined without a cover), key, bpm (text, empty without) and hasAudio.
    Q_PROPERTY(QVariantMap project READ projectMap NOTIFY modelChanged)

public:
    explicit ChartEditorSession(QObject *parent = nullptr);
    ~ChartEditorSession() override;

    QString projectID() const { return m_projectID; }
    void setProjectID(const QString &id);
    ProjectStore *store() const { return m_store; }
    void setStore(ProjectStore *store);
    AudioOutputFactory *audioOutputFactory() const { return m_factory; }
    void setAudioOutputFactory(AudioOutputFactory *factory);
    QObject *storeObject() const;
    void setStoreObject(QObject *store);
    QObject *factoryObject() const;
    void setFactoryObject(QObject *factory);
    ChartEditorViewModel *model() const { return m_model.get(); }
    QVariantMap projectMap() const { return m_projectMap; }

    void classBegin() override {}
    void componentComplete() override;

    // The screen went away: a chart field that vanished with it must not keep Space from playing
    // elsewhere, and the chart goes to disk.
    Q_INVOKABLE void leave();

signals:
    void projectIDChanged();
    void storeChanged();
    void audioOutputFactoryChanged();
    void modelChanged();

private:
    void start();
    void makeModel(const BrizProject &project, ChartEditorViewModel::Loaded loaded);

    QString m_projectID;
    QPointer<ProjectStore> m_store;
    QPointer<AudioOutputFactory> m_factory;
    std::unique_ptr<ChartEditorViewModel> m_model;
    QVariantMap m_projectMap;
    bool m_complete = false;
    bool m_reading = false;
};

} // namespace brisola
