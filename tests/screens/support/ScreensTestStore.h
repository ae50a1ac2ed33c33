#pragma once

#include "library/ProjectStore.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brisola::test {

class FakeEngineService;

// A library store in a temporary folder with a scripted engine and chart writer, for the screens'
// tests in C++ and QML: the engine answers with a small rendered sheet, or fails, or holds.
class ScreensTestStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::ProjectStore *store READ store CONSTANT)
    Q_PROPERTY(QString folder READ folder CONSTANT)
    Q_PROPERTY(QString audioPath READ audioPath CONSTANT)
    Q_PROPERTY(int engineCalls READ engineCalls)

public:
    explicit ScreensTestStore(QObject *parent = nullptr);
    ~ScreensTestStore() override;

    ProjectStore *store() const { return m_store.get(); }
    FakeEngineService *engine() const { return m_engine; }
    QString folder() const { return m_dir.path(); }
    QString documents() const;
    QString libraryRoot() const;
    // A short file "Blue Bossa.wav" (not real audio: the engine is scripted).
    QString audioPath() const;
    int engineCalls() const;

    // A transcription folder holding a chart PDF; the store sees it at its next reload.
    Q_INVOKABLE void addTranscription(const QString &name);
    // The next job fails with this text.
    Q_INVOKABLE void failNext(const QString &text);
    // Jobs wait after their reports until released.
    Q_INVOKABLE void hold(bool on);
    // Reports the job sends, as fraction and step pairs with a status.
    Q_INVOKABLE void report(double fraction, int step, const QString &status);

private:
    QTemporaryDir m_dir;
    FakeEngineService *m_engine; // owned by the store
    std::unique_ptr<ProjectStore> m_store;
};

} // namespace brisola::test
