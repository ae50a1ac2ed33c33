#pragma once

#include "library/LibraryListing.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The home page's carousel: the transcriptions whose chart PDF is on disk (newest first) and the
// position of the featured one. Ticks advance the position; a changed list keeps it unless it no
// longer fits. It reads the library's listing alone.
class HomeCarouselModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::LibraryListing *listing READ listing WRITE setListing NOTIFY listingChanged)
    Q_PROPERTY(QStringList ids READ ids NOTIFY idsChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(QString featuredID READ featuredID NOTIFY featuredChanged)
    Q_PROPERTY(double direction READ direction NOTIFY indexChanged)
    // What the preview card shows of the featured project; empty without one. The tempo is
    // undefined when unknown.
    Q_PROPERTY(QString featuredTitle READ featuredTitle NOTIFY featuredProjectChanged)
    Q_PROPERTY(QString featuredKey READ featuredKey NOTIFY featuredProjectChanged)
    Q_PROPERTY(QVariant featuredBpm READ featuredBpm NOTIFY featuredProjectChanged)
    Q_PROPERTY(QUrl featuredPdfURL READ featuredPdfURL NOTIFY featuredProjectChanged)

public:
    explicit HomeCarouselModel(LibraryListing *listing = nullptr, QObject *parent = nullptr);

    LibraryListing *listing() const { return m_listing; }
    void setListing(LibraryListing *listing);
    QStringList ids() const { return m_ids; }
    int index() const { return m_index; }
    QString featuredID() const;
    double direction() const;
    QString featuredTitle() const;
    QString featuredKey() const;
    QVariant featuredBpm() const;
    QUrl featuredPdfURL() const;

    // The ids of the projects whose PDF exists, in the listing's order.
    static QStringList heroIDs(const std::vector<BrizProject> &projects);
    // A new list of ids (the first one given is not a change).
    void setIDs(const QStringList &ids);
    // Checks the PDFs on disk again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void tick();

signals:
    void listingChanged();
    void idsChanged();
    void indexChanged();
    void featuredChanged();
    void featuredProjectChanged();

private:
    void setIndex(int index);
    const BrizProject *featuredProject() const;

    QPointer<LibraryListing> m_listing;
    QStringList m_ids;
    bool m_hasIDs = false;
    int m_index = 0;
};

} // namespace brisola
