/*
 * Holds a project's section boxes as a flat list model for QML and mirrors every edit into the
 * project folder's sections file. setProject only records the folder, and load fills the list from
 * the file. addSection, moveSection and deleteSection edit the list and then save it whole.
 * Whole-list changes go through replace, which resets the model and signals countChanged only when
 * the size differs.
 */
#include "reader/ScoreSectionsModel.h"

#include "reader/ScoreSectionsFile.h"

#include <algorithm>
#include <limits>

namespace brisola {

ScoreSectionsModel::ScoreSectionsModel(QObject *parent) : QAbstractListModel(parent) {}

void ScoreSectionsModel::setProject(const BrizProject &project)
{
    // A URL that is not a local file gives an empty folder, which makes load and saveSections do
    // nothing.
    m_folder = project.folderURL.toLocalFile();
}

int ScoreSectionsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no rows beneath it.
    return parent.isValid() ? 0 : count();
}

QVariant ScoreSectionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const ScoreSection &section = m_sections[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return uuidText(section.id);
    // Views asking for display text get the title.
    case Qt::DisplayRole:
    case TitleRole:
        return section.title;
    case PageRole:
        // The page goes out as a qint64 variant, so the full 64-bit index reaches QML.
        return QVariant::fromValue<qint64>(section.page);
    case BoundsRole:
        return section.bounds;
    case PageLabelRole:
        return pageLabel(section.page);
    default:
        return {};
    }
}

QHash<int, QByteArray> ScoreSectionsModel::roleNames() const
{
    return {{IdRole, "sectionId"},
            {TitleRole, "title"},
            {PageRole, "page"},
            {BoundsRole, "bounds"},
            {PageLabelRole, "pageLabel"}};
}

void ScoreSectionsModel::setNewSectionTitle(const QString &title)
{
    if (title == m_newSectionTitle)
        return;
    m_newSectionTitle = title;
    emit newSectionTitleChanged();
}

void ScoreSectionsModel::load()
{
    if (m_folder.isEmpty())
        return;
    if (std::optional<std::vector<ScoreSection>> loaded = ScoreSectionsFile::load(m_folder))
        replace(std::move(*loaded));
}

void ScoreSectionsModel::addSection()
{
    // The title is trimmed, each " / " becomes a line break and all of it is upper-cased: "verse /
    // 2" becomes "VERSE\n2".
    QString title = m_newSectionTitle.trimmed();
    title.replace(QStringLiteral(" / "), QStringLiteral("\n"));
    title = title.toUpper();
    // Checked after trimming, so a title of only spaces adds nothing.
    if (title.isEmpty())
        return;
    const int row = count();
    beginInsertRows({}, row, row);
    m_sections.push_back({newUuid(), title, m_visiblePlacement.page, m_visiblePlacement.bounds});
    endInsertRows();
    emit countChanged();
    emit sectionsChanged();
    // The suggestion follows the upper-cased title, which nextSectionTitle lowers again: "VERSE"
    // suggests "Chorus".
    setNewSectionTitle(nextSectionTitle(title));
    saveSections();
}

void ScoreSectionsModel::moveSection(const QUuid &id, std::int64_t page, const QRectF &bounds)
{
    auto found =
        std::find_if(m_sections.begin(), m_sections.end(), [&](const auto &s) { return s.id == id; });
    if (found == m_sections.end())
        return;
    found->page = page;
    found->bounds = bounds;
    // Only the moved row is announced, and only with the page and bounds roles.
    const QModelIndex changed = index(static_cast<int>(found - m_sections.begin()));
    emit dataChanged(changed, changed, {PageRole, BoundsRole});
    emit sectionsChanged();
    saveSections();
}

void ScoreSectionsModel::deleteSection(const QUuid &id)
{
    // Works on a copy so the model is reset only when a box was actually removed.
    std::vector<ScoreSection> kept = m_sections;
    std::erase_if(kept, [&](const ScoreSection &s) { return s.id == id; });
    if (kept.size() != m_sections.size())
        replace(std::move(kept));
    saveSections();
}

void ScoreSectionsModel::saveSections()
{
    // The result of save is dropped, so a failed write leaves no trace in the model.
    if (!m_folder.isEmpty())
        ScoreSectionsFile::save(m_folder, m_sections);
}

QString ScoreSectionsModel::nextSectionTitle(const QString &after)
{
    const QString text = after.toLower();
    if (text == QStringLiteral("intro"))
        return QStringLiteral("Verse");
    if (text == QStringLiteral("verse"))
        return QStringLiteral("Chorus");
    if (text == QStringLiteral("chorus"))
        return QStringLiteral("Bridge");
    // Any other title, Bridge included, suggests Chorus.
    return QStringLiteral("Chorus");
}

QString ScoreSectionsModel::pageLabel(std::int64_t page)
{
    // Page 0 gives "Page 1"; the int64 maximum is shown as it is so that adding one cannot
    // overflow.
    const std::int64_t number = page < std::numeric_limits<std::int64_t>::max() ? page + 1 : page;
    return QStringLiteral("Page ") + QString::number(number);
}

void ScoreSectionsModel::replace(std::vector<ScoreSection> sections)
{
    // Measured before the move, while m_sections still holds the old list.
    const bool countChanges = sections.size() != m_sections.size();
    beginResetModel();
    m_sections = std::move(sections);
    endResetModel();
    if (countChanges)
        emit countChanged();
    emit sectionsChanged();
}

} // namespace brisola
