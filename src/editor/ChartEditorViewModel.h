#pragma once

#include "chart/BrizProject.h"
#include "chart/ChartDocument.h"
#include "editor/ChartAutosave.h"
#include "editor/ChartEditHistory.h"
#include "editor/ChartPDFPrinter.h"
#include "editor/ChartSectionAnalysis.h"
#include "engine/EngineSection.h"
#include "playback/PracticePlayer.h"
#include "render/ChartA4Heading.h"
#include "render/ChartA4Layout.h"
#include "render/ChartHTMLRenderer.h"
#include "render/output/ChartBridge.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisola {

class FilePanel;
class EngineJobs;

// The editing model of one opened chart, owned by the chart editor screen. It keeps the written
// chart and shows it sounding (transposed), lays it out on A4, drives the practice player and
// follows the playing beat, takes every change through one undoable edit path and writes the
// chart file half a second after the last change. Main thread only. It publishes to QML what its
// parts do: ChartEditHistory (edits and undo), ChartAutosave, ChartPDFPrinter and
// ChartSectionAnalysis.
//
// In QML, ids are upper-case UUID text (empty: none); an id that is not a UUID changes nothing.
class ChartEditorViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chart editor screen makes its editing model.")

    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY hasDocumentChanged)
    Q_PROPERTY(QString selectedMeasureID READ selectedMeasureIDText NOTIFY selectedMeasureIDChanged)
    Q_PROPERTY(int selectedBeatIndex READ selectedBeatIndex NOTIFY selectedBeatIndexChanged)
    Q_PROPERTY(QString selectedChordID READ selectedChordIDText NOTIFY selectedChordIDChanged)
    Q_PROPERTY(
        QString breakControlMeasureID READ breakControlMeasureIDText NOTIFY breakControlMeasureIDChanged)
    Q_PROPERTY(QString loopStartID READ loopStartIDText NOTIFY loopStartIDChanged)
    Q_PROPERTY(QString loopEndID READ loopEndIDText NOTIFY loopEndIDChanged)
    Q_PROPERTY(
        QString requestedChordFocusID READ requestedChordFocusIDText NOTIFY requestedChordFocusIDChanged)
    Q_PROPERTY(QString saveState READ saveStateText NOTIFY saveStateChanged)
    Q_PROPERTY(QString saveErrorMessage READ saveErrorMessage NOTIFY saveStateChanged)
    // After a failed save: the folder that could not be written and what to do about it.
    Q_PROPERTY(QString saveFailureAdvice READ saveFailureAdvice NOTIFY saveStateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QVariant layout READ layoutValue NOTIFY layoutChanged)
    Q_PROPERTY(qint64 structureSignature READ structureSignature NOTIFY structureSignatureChanged)
    Q_PROPERTY(QString activeMeasureID READ activeMeasureID NOTIFY activeBeatChanged)
    Q_PROPERTY(int activeBeatIndex READ activeBeatIndex NOTIFY activeBeatChanged)
    Q_PROPERTY(QVariantMap sectionTitles READ sectionTitlesMap NOTIFY sectionTitlesChanged)
    Q_PROPERTY(QVariantList sections READ sectionRows NOTIFY sectionsChanged)
    Q_PROPERTY(QString sectionsAnalysis READ sectionsAnalysis NOTIFY sectionsAnalysisChanged)
    Q_PROPERTY(bool analyzingSections READ isAnalyzingSections NOTIFY sectionsAnalysisChanged)
    Q_PROPERTY(QString sectionsError READ sectionsError NOTIFY sectionsErrorChanged)
    Q_PROPERTY(
        QString scrollTarget READ scrollTargetText WRITE setScrollTargetText NOTIFY scrollTargetChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canPaste READ canPaste NOTIFY canPasteChanged)
    Q_PROPERTY(QString selectedRhythm READ selectedRhythmText NOTIFY selectedRhythmChanged)
    Q_PROPERTY(int transpose READ transpose WRITE setTranspose NOTIFY transposeChanged)
    Q_PROPERTY(QString writtenKey READ writtenKey NOTIFY writtenKeyChanged)
    Q_PROPERTY(QString soundingKey READ soundingKey NOTIFY soundingKeyChanged)
    // kind, subtitle, title, key (sounding), bpm and notes of the printed heading.
    Q_PROPERTY(QVariantMap heading READ headingMap NOTIFY headingChanged)
    Q_PROPERTY(brisola::PracticePlayer *player READ player CONSTANT)

public:
    using SaveState = ChartAutosave::State;

    enum class MoveDirection { up, down, left, right };
    Q_ENUM(MoveDirection)

    // Prints a layout to a PDF file; ChartHTMLPDF::write unless a test hands in its own.
    using PDFWriter = ChartPDFPrinter::Writer;

    static constexpr int autosaveDelayMs = ChartAutosave::delayMs;
    static constexpr std::size_t undoLimit = ChartEditHistory::undoLimit;

    // The chart as loaded or built for a transcription, or what failed; read on any thread.
    struct Loaded {
        std::optional<ChartDocument> document;
        std::exception_ptr error;
    };
    static Loaded read(const BrizProject &project);

    // Loads or builds the chart at once; failures go to errorMessage. The engine jobs serve only
    // the section analysis; without them an analysis does not start.
    ChartEditorViewModel(BrizProject project, std::unique_ptr<PracticePlayer> player, EngineJobs *jobs,
                         QObject *parent = nullptr);
    // With the chart `read` gave, which a long chart takes tens of milliseconds to.
    ChartEditorViewModel(BrizProject project, std::unique_ptr<PracticePlayer> player, EngineJobs *jobs,
                         Loaded loaded, QObject *parent = nullptr);
    // Writes a pending autosave first: a screen replaced without closing loses no edit.
    ~ChartEditorViewModel() override;

    const BrizProject &project() const { return m_project; }
    PracticePlayer *player() const { return m_player.get(); }
    const std::optional<ChartDocument> &document() const { return m_history.document(); }
    bool hasDocument() const { return m_history.hasDocument(); }
    const ChartA4Layout &layout() const { return m_layout; }
    QVariant layoutValue() const;
    std::optional<QUuid> selectedMeasureID() const { return m_selectedMeasureID; }
    int selectedBeatIndex() const { return m_selectedBeatIndex; }
    std::optional<QUuid> selectedChordID() const { return m_selectedChordID; }
    std::optional<QUuid> requestedChordFocusID() const { return m_requestedChordFocusID; }
    SaveState saveState() const { return m_autosave.state(); }
    QString saveStateText() const;
    QString saveErrorMessage() const;
    QString saveFailureAdvice() const;
    // What to tell about a chart that could not be written into this folder: whether the folder
    // can be written at all, else whether its disk is full.
    static QString saveFailureAdvice(const QString &folder, qint64 freeBytes);
    QString errorMessage() const { return m_errorMessage; }
    QString sectionsAnalysis() const { return m_analysis.status(); }
    bool isAnalyzingSections() const { return m_analysis.isRunning(); }
    QString sectionsError() const { return m_analysis.error(); }
    std::optional<QUuid> scrollTarget() const { return m_scrollTarget; }
    bool canUndo() const { return m_history.canUndo(); }
    std::size_t undoDepth() const { return m_history.undoDepth(); }
    std::size_t redoDepth() const { return m_history.redoDepth(); }
    int pasteCount() const { return m_pasteCount; }
    bool isClosed() const { return m_closed; }

    // The written chart's beats in time order; empty without a document.
    const std::vector<ResolvedChartBeat> &resolvedBeats() const { return m_resolvedBeats; }
    // The latest beat that has begun at the player's position, with a 15 ms lead.
    std::optional<ResolvedChartBeat> activeBeat() const;
    std::optional<ChartMeasure> selectedMeasure() const;

    // Written versus sounding chart.
    int transpose() const;
    void setTranspose(int semitones); // one undo step; 0 stores none; not clamped here
    QString writtenKey() const;
    QString soundingKey() const;
    std::optional<ChartDocument> soundingDocument() const;
    ChartA4Heading heading() const;
    QHash<QUuid, QString> sectionTitles() const;
    qint64 structureSignature() const { return m_structureSignature; }

    // The one edit path (see ChartEditHistory::edit); the layout, the player's beats and the
    // autosave follow.
    void mutate(const std::function<void(ChartDocument &)> &change);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void apply(const brisola::ChartEdit &edit);

    // Selection and playback position.
    void selectMeasure(const QUuid &measureID, bool seek);
    Q_INVOKABLE void selectMeasure(const QString &measureID, bool seek);
    void selectBeat(const QUuid &measureID, int beatIndex);
    Q_INVOKABLE void selectBeat(const QString &measureID, int beatIndex);
    void setScrollTarget(const std::optional<QUuid> &measureID);

    // Measure commands.
    Q_INVOKABLE void copy();
    bool canPaste() const { return m_copied.has_value(); }
    Q_INVOKABLE void pasteMeasure();
    Q_INVOKABLE void moveSelection(brisola::ChartEditorViewModel::MoveDirection direction);
    Q_INVOKABLE void addChord();
    void toggleBreak(const QUuid &measureID);
    Q_INVOKABLE void toggleBreak(const QString &measureID);
    void revert(const QUuid &measureID, const QString &kind);
    Q_INVOKABLE void revert(const QString &measureID, const QString &kind);
    Q_INVOKABLE void clearAllBreaks();
    Q_INVOKABLE void setMeasuresPerRow(int count);
    Q_INVOKABLE void setTimeSignature(int numerator, int denominator);
    ChartBeatRhythm selectedRhythm() const;
    void setRhythm(ChartBeatRhythm figure);
    void setRhythmForWholeMeasure(ChartBeatRhythm figure);
    // Rhythm figures by their stored names ("quarter", "eighths"...); an unknown name does nothing.
    Q_INVOKABLE void setRhythm(const QString &figure);
    Q_INVOKABLE void setRhythmForWholeMeasure(const QString &figure);

    // Sections.
    std::vector<ChartSection> sections() const; // in chart order
    std::int64_t measureNumber(const ChartSection &section) const;
    Q_INVOKABLE void addSection(const QString &title);
    void deleteSection(const QUuid &sectionID);
    Q_INVOKABLE void deleteSection(const QString &sectionID);
    Q_INVOKABLE void analyzeSections();
    // None when applied, else the message to show.
    std::optional<QString> applySections(const QList<EngineSection> &found);

    // Chart PDF exports. Each print carries on to its end after the editor closes; its outcome is
    // dropped when the model is gone.
    void setPDFWriter(PDFWriter writer);
    void setFilePanel(std::shared_ptr<FilePanel> panel);
    // Asks for a place, then prints there; failures go to errorMessage, success leaves it alone.
    QCoro::Task<> exportPDF();
    // Reprints the project's chart PDF through a hidden file beside it. True when it is in place.
    QCoro::Task<bool> renderProjectPDF();
    // The same, started from QML.
    Q_INVOKABLE void savePDF();
    Q_INVOKABLE void updateProjectPDF();
    // The file name the save panel proposes, and the project PDF's path.
    QString proposedPDFName() const;
    QString projectPDFPath() const; // throws LibraryError when the title leaves the folder

    // The transpose menu's action: the transposition (one undo step) and the player's pitch, both
    // clamped to six semitones either way. Without a document only the pitch changes.
    Q_INVOKABLE void transposeTo(int semitones);

    // Writes a pending autosave at once. True when the chart is on disk (or nothing was
    // pending): then the model is closed and drops late analysis results. False leaves it open.
    Q_INVOKABLE bool close();
    // Leaves without the changes that could not be written (the user confirmed it): the pending
    // save is dropped and the model is closed.
    Q_INVOKABLE void closeWithoutSaving();

signals:
    void documentChanged();
    void hasDocumentChanged();
    void selectedMeasureIDChanged();
    void selectedBeatIndexChanged();
    void selectedChordIDChanged();
    void breakControlMeasureIDChanged();
    void loopStartIDChanged();
    void loopEndIDChanged();
    void requestedChordFocusIDChanged();
    void saveStateChanged();
    void errorMessageChanged();
    void layoutChanged();
    void structureSignatureChanged();
    void activeBeatChanged();
    void sectionTitlesChanged();
    void sectionsChanged();
    void sectionsAnalysisChanged();
    void sectionsErrorChanged();
    void scrollTargetChanged();
    void canUndoChanged();
    void canPasteChanged();
    void selectedRhythmChanged();
    void transposeChanged();
    void writtenKeyChanged();
    void soundingKeyChanged();
    void headingChanged();
    // Any change of the player, forwarded so that a view of the model redraws with it.
    void playerChanged();

private slots:
    void forwardPlayerChange();

private:
    // The sounding chart laid out afresh for a print, with its section titles.
    std::optional<ChartPDFPrinter::Inputs> printInputs() const;

    // What QML reads, kept to announce a derived value only when it really changed.
    struct Published {
        bool hasDocument = false;
        bool canUndo = false;
        bool canPaste = false;
        QString selectedRhythm;
        int transpose = 0;
        QString writtenKey;
        QString soundingKey;
        QVariantMap heading;
        QVariantMap sectionTitles;
        QVariantList sections;
        qint64 structureSignature = 0;
        QString activeMeasureID;
        int activeBeatIndex = -1;
    };

    void load(Loaded loaded);
    void preparePlayback();
    void rebuildLayout();
    void afterDocumentChange();
    void updateLoop();
    void publishDerived();
    void publishActiveBeat();
    void documentReplaced();
    void setSelection(const std::optional<QUuid> &measureID, int beatIndex);
    void setSelectedChordID(const std::optional<QUuid> &id);
    void setRequestedChordFocusID(const std::optional<QUuid> &id);
    void setErrorMessage(const QString &text);
    qint64 computeStructureSignature() const;
    std::optional<QUuid> parseID(const QString &text) const;

    QString selectedMeasureIDText() const;
    QString selectedChordIDText() const;
    QString breakControlMeasureIDText() const;
    QString loopStartIDText() const;
    QString loopEndIDText() const;
    QString requestedChordFocusIDText() const;
    QString activeMeasureID() const { return m_published.activeMeasureID; }
    int activeBeatIndex() const { return m_published.activeBeatIndex; }
    QVariantMap sectionTitlesMap() const { return m_published.sectionTitles; }
    QVariantList sectionRows() const { return m_published.sections; }
    QString scrollTargetText() const;
    void setScrollTargetText(const QString &text);
    QString selectedRhythmText() const;
    QVariantMap headingMap() const { return m_published.heading; }

    BrizProject m_project;
    std::unique_ptr<PracticePlayer> m_player;
    QPointer<EngineJobs> m_jobs;

    ChartEditHistory m_history;
    std::optional<QUuid> m_selectedMeasureID;
    int m_selectedBeatIndex = 0;
    std::optional<QUuid> m_selectedChordID;
    std::optional<QUuid> m_breakControlMeasureID;
    std::optional<QUuid> m_loopStartID;
    std::optional<QUuid> m_loopEndID;
    std::optional<QUuid> m_requestedChordFocusID;
    QString m_errorMessage;
    ChartA4Layout m_layout;
    std::optional<QUuid> m_scrollTarget;
    std::optional<ChartMeasure> m_copied;
    int m_pasteCount = 0;
    ChartPDFPrinter m_printer;

    // Recomputed on every change of the document, so the 30 Hz beat lookup stays cheap.
    std::vector<ResolvedChartBeat> m_resolvedBeats;
    qint64 m_structureSignature = 0;
    Published m_published;

    ChartAutosave m_autosave;

    ChartSectionAnalysis m_analysis;
    bool m_closed = false;
};

} // namespace brisola
