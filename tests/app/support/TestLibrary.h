#pragma once

#include "library/ProjectStore.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

namespace brisola::test {

// A library store over a fresh temporary library folder and a scripted engine, for QML tests.
class TestLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::ProjectStore *store READ store CONSTANT)
    Q_PROPERTY(int engineStops READ engineStops)

public:
    explicit TestLibrary(QObject *parent = nullptr);
    ~TestLibrary() override;

    ProjectStore *store() const { return m_store.get(); }
    int engineStops() const;

    // A transcription folder holding one chart PDF; the store sees it at its next reload.
    Q_INVOKABLE void addTranscription(const QString &name);
    // Stands for an analysis in progress (the store's flag is read-only to QML).
    Q_INVOKABLE void setProcessing(bool on) { m_store->setIsProcessing(on); }

private:
    QTemporaryDir m_dir;
    class FakeEngineService *m_engine; // owned by the store
    std::unique_ptr<ProjectStore> m_store;
};

} // namespace brisola::test
