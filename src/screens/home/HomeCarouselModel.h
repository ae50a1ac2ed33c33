#pragma once

#include "library/ProjectStore.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The home page's carousel: the transcriptions whose chart PDF is on disk (newest first) and the
// position of the featured one. Ticks advance the position; a changed list keeps it unless it no
// longer fits.
class HomeCarouselModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::ProjectStore *store READ store WRITE setStore NOTIFY storeChanged)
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
    explicit HomeCarouselModel(QObject *parent = nullptr);

    ProjectStore *store() const { return m_store; }
    void setStore(ProjectStore *store);
    QStringList ids() const { return m_ids; }
    int index() const { return m_index; }
    QString featuredID() const;
    double direction() const;
    QString featuredTitle() const;
    QString featuredKey() const;
    QVariant featuredBpm() const;
    QUrl featuredPdfURL() const;

    // The ids of the projects whose PDF exists, in the store's order.
    static QStringList heroIDs(const std::vector<BrizProject> &projects);
    // A new list of ids (the first one given is not a change).
    void setIDs(const QStringList &ids);
    // Checks the PDFs on disk again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void tick();

signals:
    void storeChanged();
    void idsChanged();
    void indexChanged();
    void featuredChanged();
    void featuredProjectChanged();

private:
    void setIndex(int index);
    const BrizProject *featuredProject() const;

    QPointer<ProjectStore> m_store;
    QStringList m_ids;
    bool m_hasIDs = false;
    int m_index = 0;
};

} // namespace brisola
