#pragma once

#include <QListView>

namespace quillarium::ui::windows {

class NoteListModel;

// The note list: a list view over a NoteListModel that reads like a list
// widget (count, current row) and reports a change of the current row with a
// signal of its own, so that blocking the view's signals keeps it quiet.
class NoteListView : public QListView {
    Q_OBJECT

public:
    explicit NoteListView(QWidget* parent = nullptr);

    NoteListModel* noteModel() const { return m_model; }
    int count() const;
    int currentRow() const;
    // -1 leaves no row current and none selected.
    void setCurrentRow(int row);
    void clear();
    QVariant rowData(int row, int role) const;
    QString rowText(int row) const;

Q_SIGNALS:
    void currentRowChanged();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    NoteListModel* m_model = nullptr;
};

} // namespace quillarium::ui::windows
