#pragma once

#include "chart/BrizProject.h"
#include "library/RecordListModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// A list of transcriptions for the library's list views; one row a record, keyed by id.
// Texts read from disk are plain text: views show them with Text.PlainText.
class ProjectListModel : public RecordListModel<BrizProject> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Transcription lists come from the library store.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        CreatedRole,
        GenreRole,
        BpmRole,
        KeyRole,
        DurationRole,
        DurationTextRole,
        CoverURLRole,
        AudioURLRole,
        FolderURLRole,
        PdfURLRole,
        MusicXMLURLRole,
        MscxURLRole,
        ChordsURLRole,
        MetroURLRole,
        ChartDocumentURLRole,
        IsEditableChartRole,
    };
    Q_ENUM(Role)

    explicit ProjectListModel(QObject *parent = nullptr);

    int count() const { return rowCount(); }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

protected:
    QString keyOf(const BrizProject &project) const override { return project.id; }
    void countDidChange() override { Q_EMIT countChanged(); }
};

} // namespace brisola
