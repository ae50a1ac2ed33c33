/*
 * Serves the BrizProject rows that RecordListModel keeps in m_rows to item views and QML. data
 * maps each role to one field of the row at the index, turning an absent optional into an invalid
 * QVariant so QML reads it as undefined, and roleNames gives the names QML reads those roles by.
 * Row storage, keyed updates and the count property live in the base class and the header; this
 * file only reads rows.
 */
#include "library/ProjectListModel.h"

namespace brisola {

namespace {
// An absent URL becomes an invalid QVariant rather than an empty QUrl, so a view can tell "no such
// file" from a file.
QVariant optionalUrl(const std::optional<QUrl> &url)
{
    return url ? QVariant(*url) : QVariant();
}
} // namespace

ProjectListModel::ProjectListModel(QObject *parent) : RecordListModel<BrizProject>(parent) {}

QVariant ProjectListModel::data(const QModelIndex &index, int role) const
{
    // The list is flat, so an index with a parent or past the last row gives nothing; only after
    // this check is the row known to lie inside m_rows, and the cast to size_t cannot wrap.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BrizProject &project = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    // Plain views that ask for DisplayRole get the title, the same as TitleRole.
    case Qt::DisplayRole:
    case TitleRole:
        return project.title;
    case IdRole:
        return project.id;
    case ArtistRole:
        return project.artist;
    case CreatedRole:
        return project.created;
    case GenreRole:
        return project.genre;
    case BpmRole:
        // The tempo is widened to qlonglong so QVariant carries it as a 64-bit integer; a record
        // without a tempo gives an invalid variant.
        return project.bpm ? QVariant(static_cast<qlonglong>(*project.bpm)) : QVariant();
    case KeyRole:
        return project.key;
    case DurationRole:
        return project.duration ? QVariant(*project.duration) : QVariant();
    case DurationTextRole:
        return project.durationText();
    case CoverURLRole:
        return optionalUrl(project.coverURL);
    case AudioURLRole:
        return optionalUrl(project.audioURL);
    case FolderURLRole:
        return project.folderURL;
    case PdfURLRole:
        return optionalUrl(project.pdfURL);
    case MusicXMLURLRole:
        return optionalUrl(project.musicXMLURL);
    case MscxURLRole:
        return optionalUrl(project.mscxURL);
    case ChordsURLRole:
        return optionalUrl(project.chordsURL);
    case MetroURLRole:
        return optionalUrl(project.metroURL);
    case ChartDocumentURLRole:
        return optionalUrl(project.chartDocumentURL);
    case IsEditableChartRole:
        return project.isEditableChart();
    default:
        return {};
    }
}

QHash<int, QByteArray> ProjectListModel::roleNames() const
{
    // Each Role needs an entry here, or QML cannot read it by name; the names are the ones
    // delegates bind to.
    return {
        {IdRole, "id"},
        {TitleRole, "title"},
        {ArtistRole, "artist"},
        {CreatedRole, "created"},
        {GenreRole, "genre"},
        {BpmRole, "bpm"},
        {KeyRole, "key"},
        {DurationRole, "duration"},
        {DurationTextRole, "durationText"},
        {CoverURLRole, "coverURL"},
        {AudioURLRole, "audioURL"},
        {FolderURLRole, "folderURL"},
        {PdfURLRole, "pdfURL"},
        {MusicXMLURLRole, "musicXMLURL"},
        {MscxURLRole, "mscxURL"},
        {ChordsURLRole, "chordsURL"},
        {MetroURLRole, "metroURL"},
        {ChartDocumentURLRole, "chartDocumentURL"},
        {IsEditableChartRole, "isEditableChart"},
    };
}

} // namespace brisola
