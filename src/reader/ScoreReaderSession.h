#pragma once

#include "chart/BrizProject.h"
#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "reader/ScorePlaybackModel.h"
#include "reader/ScoreSectionsModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisola {

// QML's name for the output factory, which the composition root makes.
struct AudioOutputFactoryForeign {
    Q_GADGET
    QML_FOREIGN(brisola::AudioOutputFactory)
    QML_NAMED_ELEMENT(AudioOutputFactory)
    QML_UNCREATABLE("The application makes the output factory.")
};

// What one reader screen works on: the transcription's record found in the store by id, its
// playback model on an output of the factory, and its section boxes. Prepared once, when QML has
// set the three inputs.
class ScoreReaderSession : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString projectID READ projectID WRITE setProjectID NOTIFY projectChanged)
    Q_PROPERTY(brisola::ProjectStore *store READ store WRITE setStore NOTIFY projectChanged)
    Q_PROPERTY(brisola::AudioOutputFactory *audioOutputFactory READ audioOutputFactory WRITE
                   setAudioOutputFactory NOTIFY projectChanged)
    Q_PROPERTY(bool hasPdf READ hasPdf NOTIFY preparedChanged)
    Q_PROPERTY(QUrl pdfURL READ pdfURL NOTIFY preparedChanged)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY preparedChanged)
    Q_PROPERTY(bool canExportChart READ canExportChart NOTIFY preparedChanged)
    Q_PROPERTY(brisola::ScorePlaybackModel *playback READ playback NOTIFY preparedChanged)
    Q_PROPERTY(brisola::ScoreSectionsModel *sections READ sections CONSTANT)

public:
    explicit ScoreReaderSession(QObject *parent = nullptr);
    ~ScoreReaderSession() override;

    QString projectID() const { return m_projectID; }
    void setProjectID(const QString &id);
    ProjectStore *store() const { return m_store; }
    void setStore(ProjectStore *store);
    AudioOutputFactory *audioOutputFactory() const { return m_factory; }
    void setAudioOutputFactory(AudioOutputFactory *factory);

    std::optional<BrizProject> project() const { return m_project; }
    bool hasPdf() const { return m_project && m_project->pdfURL.has_value(); }
    QUrl pdfURL() const { return hasPdf() ? *m_project->pdfURL : QUrl(); }
    bool hasAudio() const { return m_project && m_project->audioURL.has_value(); }
    bool canExportChart() const { return hasPdf() && m_project->mscxURL.has_value(); }
    ScorePlaybackModel *playback() const { return m_playback; }
    ScoreSectionsModel *sections() const { return m_sections; }

    // Finds the record, then makes the playback model once its chart is read; later calls do
    // nothing.
    void prepare();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void projectChanged();
    void preparedChanged();

private:
    QString m_projectID;
    QPointer<ProjectStore> m_store;
    QPointer<AudioOutputFactory> m_factory;
    std::optional<BrizProject> m_project;
    ScorePlaybackModel *m_playback = nullptr;
    ScoreSectionsModel *m_sections = nullptr;
    bool m_complete = false;
};

} // namespace brisola
