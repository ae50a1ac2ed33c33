/*
 * Keeps the ids of the listing's projects whose PDF exists on disk, and reads them again whenever
 * the listing reports a change and on every tick. An index into that list selects the featured
 * project. Its title, key, tempo and PDF are looked up by id in the listing each time they are
 * read. Ticks advance the index and wrap around, and a changed list resets the index only when it
 * no longer fits.
 */
#include "screens/home/HomeCarouselModel.h"

#include <QFileInfo>

namespace brisola {

HomeCarouselModel::HomeCarouselModel(LibraryListing *listing, QObject *parent) : QObject(parent)
{
    setListing(listing);
}

void HomeCarouselModel::setListing(LibraryListing *listing)
{
    if (m_listing == listing)
        return;
    // Drops every connection from the old listing to this model before wiring the new one, so the
    // old listing no longer triggers refreshes.
    if (m_listing)
        disconnect(m_listing, nullptr, this, nullptr);
    m_listing = listing;
    if (m_listing)
        connect(m_listing, &LibraryListing::projectsChanged, this, &HomeCarouselModel::refresh);
    emit listingChanged();
    refresh();
}

QString HomeCarouselModel::featuredID() const
{
    if (m_ids.isEmpty())
        return {};
    // The modulo keeps the lookup in range even when the index is larger than the current list.
    return m_ids.at(m_index % m_ids.size());
}

double HomeCarouselModel::direction() const
{
    return m_index % 2 != 0 ? -1.0 : 1.0;
}

const BrizProject *HomeCarouselModel::featuredProject() const
{
    const QString id = featuredID();
    if (id.isEmpty() || !m_listing)
        return nullptr;
    for (const BrizProject &project : m_listing->projects()) {
        if (project.id == id)
            return &project;
    }
    return nullptr;
}

QString HomeCarouselModel::featuredTitle() const
{
    const BrizProject *project = featuredProject();
    return project ? project->title : QString();
}

QString HomeCarouselModel::featuredKey() const
{
    const BrizProject *project = featuredProject();
    return project ? project->key : QString();
}

QVariant HomeCarouselModel::featuredBpm() const
{
    const BrizProject *project = featuredProject();
    if (!project || !project->bpm)
        return {};
    return QVariant::fromValue<qint64>(*project->bpm);
}

QUrl HomeCarouselModel::featuredPdfURL() const
{
    const BrizProject *project = featuredProject();
    return project ? project->pdfURL.value_or(QUrl()) : QUrl();
}

QStringList HomeCarouselModel::heroIDs(const std::vector<BrizProject> &projects)
{
    QStringList ids;
    for (const BrizProject &project : projects) {
        if (project.pdfURL && QFileInfo::exists(project.pdfURL->toLocalFile()))
            ids.append(project.id);
    }
    return ids;
}

void HomeCarouselModel::setIDs(const QStringList &ids)
{
    const QString featured = featuredID();
    // The first list only marks the ids as known. Later lists keep the index unless it falls
    // outside the list: index 3 with a new list of two ids goes back to 0.
    if (!m_hasIDs) {
        m_hasIDs = true;
        m_ids = ids;
        emit idsChanged();
    } else if (ids != m_ids) {
        m_ids = ids;
        if (m_ids.isEmpty() || m_index >= m_ids.size())
            setIndex(0);
        emit idsChanged();
    }
    if (featuredID() != featured)
        emit featuredChanged();
    // Its title, tempo or key may have changed even when the id has not.
    emit featuredProjectChanged();
}

void HomeCarouselModel::refresh()
{
    setIDs(m_listing ? heroIDs(m_listing->projects()) : QStringList{});
}

void HomeCarouselModel::tick()
{
    // Refreshing first drops projects whose PDF has gone before the index advances. With three
    // ids, index 2 wraps to 0.
    if (m_listing)
        refresh();
    if (m_ids.size() < 2)
        return;
    const QString featured = featuredID();
    setIndex((m_index + 1) % static_cast<int>(m_ids.size()));
    if (featuredID() != featured) {
        emit featuredChanged();
        emit featuredProjectChanged();
    }
}

void HomeCarouselModel::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    emit indexChanged();
}

} // namespace brisola
