#pragma once

#include "library/ImportPipeline.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The import wizard's state and rules over the import pipeline's draft: the step showing (audio,
// kind, upload), its texts, the enable rules and the upload run. The run belongs to this model, not
// to the sheet showing it, so closing the sheet neither stops it nor loses its end.
class ImportWizardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::ImportPipeline *pipeline READ pipeline WRITE setPipeline NOTIFY pipelineChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)
    Q_PROPERTY(bool actionDisabled READ actionDisabled NOTIFY changed)
    Q_PROPERTY(bool backDisabled READ backDisabled NOTIFY changed)
    // One map per tab: number, title, active, done.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY changed)
    Q_PROPERTY(QString uploadHeadline READ uploadHeadline NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString panelVideo READ panelVideo NOTIFY stepChanged)
    Q_PROPERTY(QString panelEyebrow READ panelEyebrow NOTIFY stepChanged)
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY stepChanged)

public:
    enum Step { Audio = 0, Kind = 1, Upload = 2 };
    Q_ENUM(Step)

    explicit ImportWizardModel(ImportPipeline *pipeline = nullptr, QObject *parent = nullptr);

    ImportPipeline *pipeline() const { return m_pipeline; }
    void setPipeline(ImportPipeline *pipeline);
    int step() const { return m_step; }
    QString stepName() const;
    QString title() const;
    QString actionTitle() const;
    bool actionDisabled() const;
    bool backDisabled() const;
    QVariantList tabs() const;
    bool tabActive(int tab) const;
    bool tabDone(int tab) const;
    bool hasAudio() const;
    QString uploadHeadline() const;
    QString fileName() const;
    QString kindLabel() const;
    bool showsProgress() const;
    QString statusText() const;
    QString percentText() const;
    QString panelVideo() const;
    QString panelEyebrow() const;
    QString panelTitle() const;

    // The side panel shows from this sheet width on.
    Q_INVOKABLE static bool showsPanel(double sheetWidth) { return sheetWidth >= 760; }
    Q_INVOKABLE static double panelWidth(double sheetWidth);
    // "99%" for 0.999: the progress cut toward zero.
    static QString percent(double progress);
    // The kind's wording in the wizard ("Drum Sheet" for the drum kind).
    Q_INVOKABLE static QString kindTitle(const QString &kind);
    Q_INVOKABLE static QString kindSubtitle(const QString &kind);
    Q_INVOKABLE static QString bassExplanation(bool on);

    // Each presentation starts at the audio step.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void advance();
    Q_INVOKABLE void back();
    // A kind row was chosen.
    Q_INVOKABLE void chooseKind(const QString &kind);

signals:
    void pipelineChanged();
    void stepChanged();
    void changed();
    // A run of this wizard created a transcription of `kind` (the kind it started with).
    void completed(const QString &kind);
    // The sheet should close (after a completion).
    void dismissRequested();

private:
    void setStep(int step);
    void finishRun(bool created);

    QPointer<ImportPipeline> m_pipeline;
    int m_step = Audio;
    bool m_running = false;
    QString m_runKind;
};

// The wizard's fixed rules for views that hold no model (the kind rows, the bass switch, the sheet).
class ImportWizardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static bool showsPanel(double sheetWidth)
    {
        return ImportWizardModel::showsPanel(sheetWidth);
    }
    Q_INVOKABLE static double panelWidth(double sheetWidth)
    {
        return ImportWizardModel::panelWidth(sheetWidth);
    }
    Q_INVOKABLE static QString kindTitle(const QString &kind) { return ImportWizardModel::kindTitle(kind); }
    Q_INVOKABLE static QString kindSubtitle(const QString &kind)
    {
        return ImportWizardModel::kindSubtitle(kind);
    }
    Q_INVOKABLE static QString bassExplanation(bool on) { return ImportWizardModel::bassExplanation(on); }
};

} // namespace brisola
