#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace quillarium::ui::windows {

// One row of the note list (roles in NoteListRoles.h).
struct NoteListRow {
    qint64 id = 0;
    int kind = 0;
    QString text;      // Qt::DisplayRole
    QString toolTip;   // empty: none
    QString richText;  // RichTextRole; search hits only
    bool tall = false; // search and clipboard rows: the fixed height of two lines
    // Of note rows outside a search: what orders them and what a delegate may show.
    QString title;
    QString preview;
    QDateTime updatedAt;
    qint64 folderId = 0;
    bool pinned = false;
};

// The rows of the note list. Long lists are read in windows: the model holds
// the rows read so far, knows how many there are in all, and asks for the next
// window through a function when the view scrolls to its end.
class NoteListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Replaces every row. `total` counts the rows not read yet too; `more` is
    // called when the view wants the next window, and appends it with
    // appendRows (at once or later).
    void reset(std::vector<NoteListRow> rows, qint64 total, std::function<void()> more = {});
    void appendRows(std::vector<NoteListRow> rows);
    // A window was asked for and did not come (a failure): stop asking.
    void stopFetching();
    void clear();

    qint64 total() const { return m_total; }
    bool fetchPending() const { return m_fetchPending; }
    const NoteListRow& row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    int rowOf(int kind, qint64 id) const;

    // Puts `row` in place of row `from` (-1: a row not read so far) at
    // position `to` of the rows as they are without it (-1: beyond the rows
    // read, so it is dropped until its window is read).
    void placeRow(int from, int to, NoteListRow row);

    // The folders' names by id, for the tags of the rows (FolderTagRole), and
    // whether rows show them (when the list holds notes of every folder).
    void setFolderNames(QHash<qint64, QString> names);
    void setFolderTagsShown(bool shown);
    bool folderTagsShown() const { return m_folderTagsShown; }

private:
    // The rows' tags changed: views draw them again.
    void folderTagsChanged();

    std::vector<NoteListRow> m_rows;
    qint64 m_total = 0;
    std::function<void()> m_more;
    bool m_fetchPending = false;
    QHash<qint64, QString> m_folderNames;
    bool m_folderTagsShown = false;
};

} // namespace quillarium::ui::windows
