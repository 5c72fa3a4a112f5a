/*
 * Wraps a QListView around a NoteListModel that it creates and owns, so callers can work in row
 * numbers. count and rowData read the model. setCurrentRow drives the view's selection model.
 * currentChanged turns every real change of the current index into the view's own
 * currentRowChanged signal.
 */
#include "ui/windows/NoteListView.h"

#include "ui/windows/NoteListModel.h"

#include <QItemSelectionModel>

namespace quillarium::ui::windows {

NoteListView::NoteListView(QWidget* parent)
    : QListView(parent)
    , m_model(new NoteListModel(this)) {
    // The model was created with the view as its parent, so Qt deletes it together with the view.
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int NoteListView::count() const {
    return m_model->rowCount();
}

int NoteListView::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void NoteListView::setCurrentRow(int row) {
    // A negative row, or one past the end, gives an invalid index, because
    // QAbstractListModel::index returns one for rows it does not hold; both cases clear the
    // current row and the selection.
    const QModelIndex target = row >= 0 ? m_model->index(row) : QModelIndex();
    if (target.isValid()) {
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clear();
    }
}

void NoteListView::clear() {
    m_model->clear();
}

QVariant NoteListView::rowData(int row, int role) const {
    return m_model->index(row).data(role);
}

QString NoteListView::rowText(int row) const {
    return rowData(row, Qt::DisplayRole).toString();
}

void NoteListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // Only a real change emits, so setting the same row again stays silent.
    if (current != previous) {
        Q_EMIT currentRowChanged();
    }
}

} // namespace quillarium::ui::windows
