#pragma once

#include "stems/StemsStudioModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brisola {

class AudioOutputFactory;
class DesktopServices;
class ProjectStore;

// The stems studio screen's hold on its model: once QML has set the transcription's id, the
// store and the output factory, it reads the record from the store and makes the model with the
// store's engine jobs and a stems player on a fresh output. The model lives as long as this element.
class StemsStudioSession : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString projectID READ projectID WRITE setProjectID NOTIFY inputsChanged)
    Q_PROPERTY(QObject *store READ storeObject WRITE setStoreObject NOTIFY inputsChanged)
    Q_PROPERTY(QObject *audioOutputFactory READ factoryObject WRITE setFactoryObject NOTIFY inputsChanged)
    // A DesktopServices, for showing the exported stems; optional.
    Q_PROPERTY(QObject *desktop READ desktopObject WRITE setDesktopObject NOTIFY inputsChanged)
    Q_PROPERTY(brisola::StemsStudioModel *model READ model NOTIFY modelChanged)

public:
    explicit StemsStudioSession(QObject *parent = nullptr);
    ~StemsStudioSession() override;

    QString projectID() const { return m_projectID; }
    void setProjectID(const QString &id);
    QObject *storeObject() const;
    void setStoreObject(QObject *store);
    QObject *factoryObject() const;
    void setFactoryObject(QObject *factory);
    QObject *desktopObject() const;
    void setDesktopObject(QObject *desktop);
    StemsStudioModel *model() const { return m_model.get(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void inputsChanged();
    void modelChanged();

private:
    void start();

    QString m_projectID;
    QPointer<ProjectStore> m_store;
    QPointer<AudioOutputFactory> m_factory;
    QPointer<DesktopServices> m_desktop;
    std::unique_ptr<StemsStudioModel> m_model;
    bool m_complete = false;
};

} // namespace brisola
