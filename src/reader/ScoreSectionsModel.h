#pragma once

#include "chart/BrizProject.h"
#include "reader/ScoreSection.h"

#include <QAbstractListModel>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brisola {

// The reader screen's section boxes: loaded from the project's "sections.json" each time the
// screen appears, edited by the screen and the page view, and saved after every edit on the
// main thread (a drag saves at every step).
class ScoreSectionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader session makes its sections.")
    Q_PROPERTY(
        QString newSectionTitle READ newSectionTitle WRITE setNewSectionTitle NOTIFY newSectionTitleChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, PageRole, BoundsRole, PageLabelRole };

    explicit ScoreSectionsModel(QObject *parent = nullptr);

    // The project whose folder holds the file; the list is not read until load().
    void setProject(const BrizProject &project);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ScoreSection> &sections() const { return m_sections; }
    int count() const { return static_cast<int>(m_sections.size()); }

    QString newSectionTitle() const { return m_newSectionTitle; }
    void setNewSectionTitle(const QString &title);

    ScoreSectionPlacement visiblePlacement() const { return m_visiblePlacement; }
    void setVisiblePlacement(const ScoreSectionPlacement &placement) { m_visiblePlacement = placement; }

    // Replaces the list with the file's; a missing or damaged file leaves the list as it is.
    Q_INVOKABLE void load();
    // Adds a box titled from the title field at the visible placement; a blank title adds nothing.
    Q_INVOKABLE void addSection();
    // Moves the first box with the id; an unknown id changes and saves nothing.
    void moveSection(const QUuid &id, std::int64_t page, const QRectF &bounds);
    // Removes every box with the id, then saves even when none was removed.
    void deleteSection(const QUuid &id);
    // The same by id text, for the views; text that is no id removes nothing and still saves.
    Q_INVOKABLE void deleteSectionWithID(const QString &id) { deleteSection(QUuid(id)); }
    // Writes the list; an encoding or write failure is ignored and the list stays as it is.
    void saveSections();

    // The title suggested after adding one: Intro -> Verse -> Chorus -> Bridge, else Chorus.
    static QString nextSectionTitle(const QString &after);
    // "Page " and the number counted from 1; an edited file's largest index stays in range.
    static QString pageLabel(std::int64_t page);

signals:
    void newSectionTitleChanged();
    void countChanged();
    void sectionsChanged();

private:
    void replace(std::vector<ScoreSection> sections);

    QString m_folder;
    std::vector<ScoreSection> m_sections;
    QString m_newSectionTitle = QStringLiteral("Intro");
    ScoreSectionPlacement m_visiblePlacement;
};

} // namespace brisola
