/*
 * Presents a flat list of NoteListRow values with paging on demand. reset installs the first rows,
 * the expected total and a callback that asks for the next page. When the view calls fetchMore,
 * the model marks a request as pending and runs the callback. The answer arrives through
 * appendRows, or through another reset, and either one clears the pending mark. placeRow updates
 * one row in place, and the folder name map with its shown flag drives the FolderTagRole values.
 */
#include "ui/windows/NoteListModel.h"

#include "ui/windows/NoteListRoles.h"

#include <QSize>

namespace quillarium::ui::windows {

int NoteListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const NoteListRow& item = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.text;
    case Qt::ToolTipRole:
        // An empty tooltip returns a null variant, so no tooltip is shown.
        return item.toolTip.isEmpty() ? QVariant() : QVariant(item.toolTip);
    case Qt::SizeHintRole:
        // Tall rows ask for 52 pixels of height; a width of 0 leaves the width to the view.
        return item.tall ? QVariant(QSize(0, 52)) : QVariant();
    case IdRole:
        return item.id;
    case KindRole:
        return item.kind;
    case RichTextRole:
        return item.richText.isEmpty() ? QVariant() : QVariant(item.richText);
    case PreviewRole:
        return item.preview;
    case UpdatedAtRole:
        return item.updatedAt;
    case PinnedRole:
        return item.pinned;
    case FolderTagRole:
        // A tag appears only while tags are shown, on a note row with a positive folder id; an
        // unknown id gives an empty string.
        return m_folderTagsShown && item.kind == NoteKind && item.folderId > 0
                   ? m_folderNames.value(item.folderId)
                   : QString();
    default:
        return {};
    }
}

bool NoteListModel::canFetchMore(const QModelIndex& parent) const {
    // With a total of 120 and 50 rows loaded this is true until a request is pending. An empty
    // callback also makes it false.
    return !parent.isValid() && m_more && !m_fetchPending &&
           static_cast<qint64>(m_rows.size()) < m_total;
}

void NoteListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) {
        return;
    }
    // Set before the callback runs, so a nested canFetchMore during the callback returns false.
    m_fetchPending = true;
    // A copy: the function may reset the model.
    const std::function<void()> more = m_more;
    more();
}

void NoteListModel::reset(std::vector<NoteListRow> rows, qint64 total, std::function<void()> more) {
    beginResetModel();
    m_rows = std::move(rows);
    // The total never falls below the rows held: a total of 3 with 5 rows becomes 5.
    m_total = qMax<qint64>(total, static_cast<qint64>(m_rows.size()));
    m_more = std::move(more);
    m_fetchPending = false;
    endResetModel();
}

void NoteListModel::appendRows(std::vector<NoteListRow> rows) {
    // Any answer, even an empty one, ends the pending request.
    m_fetchPending = false;
    if (rows.empty()) {
        // Nothing more came: what was counted has gone since.
        m_total = static_cast<qint64>(m_rows.size());
        return;
    }
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (auto& row : rows) {
        m_rows.push_back(std::move(row));
    }
    // The total grows if more rows arrived than were counted.
    m_total = qMax<qint64>(m_total, static_cast<qint64>(m_rows.size()));
    endInsertRows();
}

void NoteListModel::stopFetching() {
    m_fetchPending = false;
    // With no callback, canFetchMore stays false until the next reset.
    m_more = {};
}

void NoteListModel::clear() {
    reset({}, 0);
}

int NoteListModel::rowOf(int kind, qint64 id) const {
    // Linear search on kind and id together; -1 when no row matches.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == kind && m_rows[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Removes the row at from when to is negative, moves it to to and replaces its content when to is
// not negative, and inserts a new row at to when from is not an existing row.
void NoteListModel::placeRow(int from, int to, NoteListRow row) {
    const int count = rowCount();
    if (from >= 0 && from < count) {
        if (to < 0) {
            beginRemoveRows(QModelIndex(), from, from);
            m_rows.erase(m_rows.begin() + from);
            endRemoveRows();
            return;
        }
        // `to` counts without the row itself; beginMoveRows counts with it.
        if (to != from) {
            // In A B C D, moving B from 1 to 3 passes destination 4, which gives A C D B. Moving D
            // from 3 to 1 passes 1, which gives A D B C.
            const int destination = to > from ? to + 1 : to;
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination);
            NoteListRow moved = std::move(m_rows[static_cast<std::size_t>(from)]);
            m_rows.erase(m_rows.begin() + from);
            m_rows.insert(m_rows.begin() + to, std::move(moved));
            endMoveRows();
        }
        // The new content goes in at the final index, and dataChanged is sent even when the row
        // did not move.
        m_rows[static_cast<std::size_t>(to)] = std::move(row);
        const QModelIndex changed = index(to);
        Q_EMIT dataChanged(changed, changed);
        return;
    }
    // An insertion position equal to count appends; anything outside 0 to count is ignored.
    if (to < 0 || to > count) {
        return;
    }
    beginInsertRows(QModelIndex(), to, to);
    m_rows.insert(m_rows.begin() + to, std::move(row));
    endInsertRows();
}

void NoteListModel::setFolderNames(QHash<qint64, QString> names) {
    // An unchanged map sends no signal.
    if (names == m_folderNames)
        return;
    m_folderNames = std::move(names);
    // Tags are visible only while shown, so no signal is needed otherwise.
    if (m_folderTagsShown)
        folderTagsChanged();
}

void NoteListModel::setFolderTagsShown(bool shown) {
    if (shown == m_folderTagsShown)
        return;
    m_folderTagsShown = shown;
    folderTagsChanged();
}

void NoteListModel::folderTagsChanged() {
    if (m_rows.empty())
        return;
    // A single signal covers every row and is limited to the folder tag role.
    Q_EMIT dataChanged(index(0), index(rowCount() - 1), {FolderTagRole});
}

} // namespace quillarium::ui::windows
