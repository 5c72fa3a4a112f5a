// The note list: reading a view's rows in windows, keeping a saved note's row
// in its place, and opening the note of the selected row.
#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListModel.h"
#include "ui/windows/NoteListRoles.h"
#include "ui/windows/NoteListView.h"
#include "ui/windows/NoteRowBuilder.h"
#include "ui/windows/NoteRowDelegate.h"

#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include <vector>

namespace quillarium::ui::windows {

using core::models::NoteSummary;
using core::models::NoteView;

namespace {

// Note rows read first: a screen or two even on a tall window, so that a new
// listing shows at once; the rest follows, ListWindow at a time, as the list scrolls.
constexpr int FirstListWindow = 60;
constexpr int ListWindow = 200;    // note rows read at a time
constexpr int ReadOnWindow = 2000; // rows read at a time on the way to the open note

// Whether a note is in the list of `view` under the folder filter `folder`
// (the rules of the repository's listing).
bool listedIn(const NoteSummary& note, NoteView view, std::optional<qint64> folder) {
    const bool trashed = note.deletedAt.isValid();
    const bool ordinary = note.noteType == QStringLiteral("note");
    bool listed = false;
    switch (view) {
    case NoteView::Active:
        listed = !trashed && !note.isArchived && ordinary;
        break;
    case NoteView::Pinned:
        listed = !trashed && !note.isArchived && note.isPinned && ordinary;
        break;
    case NoteView::Archived:
        listed = !trashed && note.isArchived && ordinary;
        break;
    case NoteView::Trash:
        listed = trashed && ordinary;
        break;
    case NoteView::Scratchpad:
        return !trashed && note.noteType == QStringLiteral("scratchpad");
    case NoteView::Clipboard:
        return false;
    }
    return listed && (!folder.has_value() || note.folderId == *folder);
}

// Whether `a` comes before `b` in the list of `view`: pinned first in the
// Active and Archived views, then the newest change, then the higher id.
bool listedBefore(const NoteListRow& a, const NoteListRow& b, NoteView view) {
    if ((view == NoteView::Active || view == NoteView::Archived) && a.pinned != b.pinned)
        return a.pinned;
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt > b.updatedAt;
    return a.id > b.id;
}

} // namespace

void MainWindow::installNoteListActions() {
    // Delete on the list does what the "Move to Trash" button does.
    auto* trashKey = new QAction(m_noteList);
    trashKey->setShortcut(QKeySequence(QKeySequence::Delete));
    trashKey->setShortcutContext(Qt::WidgetShortcut);
    m_noteList->addAction(trashKey);
    connect(trashKey, &QAction::triggered, this, [this] {
        if (m_trashButton->isEnabled() && m_noteList->currentRow() >= 0) {
            m_trashButton->click();
        }
    });

    m_noteList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_noteList, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = m_noteList->indexAt(at).row();
        if (row < 0) {
            return;
        }
        // The menu acts on the row under the mouse, which opens first.
        if (m_noteList->currentRow() != row) {
            m_noteList->setCurrentRow(row);
        }
        if (m_noteList->currentRow() != row) {
            return; // the open note could not be saved and stays
        }
        QMenu* menu = createNoteListContextMenu();
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_noteList->viewport()->mapToGlobal(at));
    });

    // Escape in the search box clears the search.
    auto* clearSearch = new QAction(m_searchBox);
    clearSearch->setShortcut(QKeySequence(Qt::Key_Escape));
    clearSearch->setShortcutContext(Qt::WidgetShortcut);
    m_searchBox->addAction(clearSearch);
    connect(clearSearch, &QAction::triggered, this, [this] { m_searchBox->clear(); });
}

QMenu* MainWindow::createNoteListContextMenu() {
    auto* menu = new QMenu(this);
    for (QPushButton* button :
         {m_pinButton, m_archiveButton, m_restoreButton, m_clearScratchpadButton,
          m_convertScratchpadButton, m_copyClipButton, m_deleteClipButton, m_exportButton,
          m_trashButton}) {
        if (button->isEnabled() && button->isVisible()) {
            QAction* action = menu->addAction(button->text());
            connect(action, &QAction::triggered, button, &QPushButton::click);
        }
    }
    return menu;
}

void MainWindow::installNoteListDelegate() {
    m_noteList->setItemDelegate(new NoteRowDelegate(m_noteList));
    // Every row of one listing has the same height (one line, or the fixed
    // height of hit and clipboard rows), so the view need not measure 20,000
    // rows each time the list is rebuilt.
    m_noteList->setUniformItemSizes(true);
    m_search = new core::services::BackgroundSearch(
        m_notes.searcherFactory(),
        [this](const core::services::BackgroundSearch::Batch& batch) { searchDelivered(batch); },
        this);
}

void MainWindow::refreshNotes() {
    if (m_security.isLocked()) {
        return; // nothing is listed, counted or opened while locked
    }
    const QString searchText = m_searchBox->text().trimmed();
    const qint64 rememberedNoteId = m_currentNoteId;
    const bool clipboardView = m_currentView == NoteView::Clipboard;

    if (!clipboardView && !searchText.isEmpty()) {
        // The search starts now; its hits replace the rows when they arrive.
        startSearch(searchText);
        if (m_currentNoteId != 0)
            highlightSearchMatchesInEditor();
        return;
    }
    m_search->cancel();
    m_searchPending = false;
    m_searchQuery.clear();
    m_searchRanking.clear();

    QString error;
    std::vector<NoteListRow> rows;
    qint64 total = 0;
    std::function<void()> more;
    int rowToSelect = -1;

    if (clipboardView) {
        std::vector<core::models::ClipboardSearchResult> results;
        if (!searchText.isEmpty()) {
            results = m_clipboard.search(searchText, &error);
        } else {
            auto entries = m_clipboard.entries(&error);
            results.reserve(entries.size());
            for (auto& entry : entries) {
                core::models::ClipboardSearchResult result;
                result.entry = std::move(entry);
                results.push_back(std::move(result));
            }
        }
        if (!error.isEmpty()) {
            showLoadFailure(error, true);
            return;
        }
        const NoteRowBuilder build;
        rows.reserve(results.size());
        for (const auto& result : results) {
            if (result.entry.id == m_currentClipboardEntryId)
                rowToSelect = static_cast<int>(rows.size());
            rows.push_back(build.clipboardEntry(result));
        }
        total = static_cast<qint64>(rows.size());
    } else {
        m_listedFolderFilter =
            m_currentView == NoteView::Scratchpad ? std::nullopt : selectedFolderFilter();
        const std::optional<qint64> count =
            m_notes.count(m_currentView, m_listedFolderFilter, &error);
        std::optional<std::vector<NoteListRow>> first;
        if (count.has_value() && error.isEmpty())
            first = noteViewRows(0, &error, FirstListWindow);
        if (!first.has_value() || !error.isEmpty()) {
            showLoadFailure(error, false);
            return;
        }
        rows = std::move(*first);
        total = *count;
        if (m_currentView == NoteView::Scratchpad && rows.empty()) {
            QString scratchpadError;
            if (auto scratchpad = m_notes.scratchpad(&scratchpadError)) {
                NoteSummary summary;
                summary.id = scratchpad->id;
                summary.title = scratchpad->title;
                summary.preview = scratchpad->plainText.left(NoteSummary::PreviewLength);
                summary.updatedAt = scratchpad->updatedAt;
                summary.noteType = scratchpad->noteType;
                rows.push_back(NoteRowBuilder().note(summary));
                total = 1;
            }
        }
        const auto findRemembered = [&rows, rememberedNoteId]() {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].id == rememberedNoteId)
                    return static_cast<int>(i);
            }
            return -1;
        };
        rowToSelect = findRemembered();
        if (rowToSelect < 0 && rememberedNoteId != 0 && static_cast<qint64>(rows.size()) < total) {
            // The open note lies further down: the list is read on to it, as
            // far as the user had scrolled to open it.
            QString lookupError;
            const auto open = m_notes.summary(rememberedNoteId, &lookupError);
            if (open.has_value() && listedIn(*open, m_currentView, m_listedFolderFilter)) {
                while (rowToSelect < 0 && static_cast<qint64>(rows.size()) < total) {
                    // Large steps: each read costs about the same whatever its size.
                    auto next = noteViewRows(static_cast<int>(rows.size()), &error, ReadOnWindow);
                    if (!next.has_value() || next->empty())
                        break;
                    for (auto& row : *next)
                        rows.push_back(std::move(row));
                    rowToSelect = findRemembered();
                }
                if (!error.isEmpty()) {
                    showLoadFailure(error, false);
                    return;
                }
            }
        }
        more = [this] {
            fetchMoreNoteViewRows();
        };
    }

    {
        const QSignalBlocker blocker(m_noteList);
        // Rows name their folder while the list holds notes of every folder.
        m_noteList->noteModel()->setFolderTagsShown(!clipboardView &&
                                                    !m_listedFolderFilter.has_value());
        m_noteList->noteModel()->reset(std::move(rows), total, std::move(more));
    }
    finishListing(rowToSelect, rememberedNoteId, false);
}

std::optional<std::vector<NoteListRow>> MainWindow::noteViewRows(int offset, QString* error,
                                                                 int limit) {
    QString failure;
    const auto summaries = m_notes.summaries(m_currentView, m_listedFolderFilter, offset,
                                             limit > 0 ? limit : ListWindow, &failure);
    if (!failure.isEmpty()) {
        if (error != nullptr)
            *error = failure;
        return std::nullopt;
    }
    const NoteRowBuilder build;
    std::vector<NoteListRow> rows;
    rows.reserve(summaries.size());
    for (const auto& summary : summaries)
        rows.push_back(build.note(summary));
    return rows;
}

void MainWindow::fetchMoreNoteViewRows() {
    NoteListModel* model = m_noteList->noteModel();
    QString error;
    auto rows = noteViewRows(model->rowCount(), &error);
    if (!rows.has_value()) {
        model->stopFetching();
        showPassingStatus(QStringLiteral("Load failed: %1").arg(error));
        return;
    }
    model->appendRows(std::move(*rows));
}

void MainWindow::finishListing(int rowToSelect, qint64 rememberedNoteId, bool searching) {
    {
        const QSignalBlocker blocker(m_noteList);
        if (rowToSelect < 0 && rememberedNoteId == 0 && m_noteList->count() > 0)
            rowToSelect = 0;
        if (rowToSelect >= 0)
            m_noteList->setCurrentRow(rowToSelect);
    }
    // With nothing open, the selected row is opened (in the clipboard view the
    // shown entry is found already open and nothing changes).
    if (rowToSelect >= 0 && rememberedNoteId == 0)
        selectionChanged();

    showListCounts(searching);
    if (m_currentNoteId != 0 && m_currentView != NoteView::Clipboard)
        highlightSearchMatchesInEditor();
}

void MainWindow::showListCounts(bool searching) {
    const bool clipboardView = m_currentView == NoteView::Clipboard;
    const qint64 rows = m_noteList->noteModel()->total();
    QString outcome;
    if (rows > 0) {
        outcome = QStringLiteral("%1 result%2")
                      .arg(rows)
                      .arg(rows == 1 ? QString() : QStringLiteral("s"));
    } else {
        const bool withSearch = searching || !m_searchBox->text().trimmed().isEmpty();
        outcome = !withSearch ? (clipboardView ? QStringLiteral("No clipboard items")
                                               : QStringLiteral("No notes"))
                              : QStringLiteral("No matches");
    }
    if (clipboardView) {
        showStatus(outcome,
                   rows == 1 ? QStringLiteral("1 clipboard item")
                             : QStringLiteral("%1 clipboard items").arg(rows),
                   2500);
    } else {
        showStatus(outcome,
                   rows == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(rows),
                   2500);
    }
}

void MainWindow::showLoadFailure(const QString& error, bool clipboardView) {
    {
        // The list stays empty and the editor keeps what it shows.
        const QSignalBlocker blocker(m_noteList);
        m_noteList->clear();
    }
    showStatus(clipboardView ? QStringLiteral("Unable to load clipboard history.")
                             : QStringLiteral("Unable to load notes."),
               QStringLiteral("Load failed: %1").arg(error));
}

void MainWindow::noteSaved(qint64 noteId) {
    if (m_currentView == NoteView::Clipboard) {
        showListCounts(false);
        return;
    }
    if (!m_searchBox->text().trimmed().isEmpty()) {
        // The rank of a hit depends on its text: the search is made again,
        // off this thread, and its rows replace these when they arrive.
        refreshNotes();
        return;
    }
    QString error;
    const std::optional<NoteSummary> summary = m_notes.summary(noteId, &error);
    if (!summary.has_value()) {
        refreshNotes();
        return;
    }
    NoteListModel* model = m_noteList->noteModel();
    const int from = model->rowOf(NoteKind, noteId);
    if (listedIn(*summary, m_currentView, m_listedFolderFilter) || from >= 0) {
        NoteListRow row = NoteRowBuilder().note(*summary);
        // Its place among the rows read, counted without the row itself.
        int to = -1;
        int position = 0;
        const int count = model->rowCount();
        for (int i = 0; i < count; ++i) {
            if (i == from)
                continue;
            if (listedBefore(row, model->row(i), m_currentView)) {
                to = position;
                break;
            }
            ++position;
        }
        const bool allRead = static_cast<qint64>(count) >= model->total();
        if (to < 0 && allRead)
            to = position;
        {
            const QSignalBlocker blocker(m_noteList);
            model->placeRow(from, to, std::move(row));
            if (noteId == m_currentNoteId && to >= 0)
                m_noteList->setCurrentRow(to);
        }
    }
    showListCounts(false);
    if (m_currentNoteId != 0)
        highlightSearchMatchesInEditor();
}

void MainWindow::selectView(NoteView view) {
    const NoteView previous = m_currentView;
    m_currentView = view;
    if (view != NoteView::Clipboard)
        m_lastNoteView = view;
    {
        const QSignalBlocker blocker(m_viewSelector);
        m_viewSelector->setCurrentIndex(static_cast<int>(view));
    }
    // A clipboard entry and a note never stay in the editor across this switch.
    if (view == NoteView::Clipboard || previous == NoteView::Clipboard)
        clearEditor();
    applyClipboardChrome();
}

void MainWindow::viewChanged() {
    if (!saveCurrent()) {
        selectView(m_currentView);
        return;
    }
    const NoteView previous = m_currentView;
    const int index = m_viewSelector->currentIndex();
    if (index == static_cast<int>(NoteView::Clipboard)) {
        m_currentView = NoteView::Clipboard;
        clearEditor();
        applyClipboardChrome();
        refreshNotes();
        return;
    }
    const NoteView view =
        index >= 1 && index <= 4 ? static_cast<NoteView>(index) : NoteView::Active;
    m_currentView = view;
    m_lastNoteView = view;
    if (previous == NoteView::Clipboard)
        clearEditor();
    applyClipboardChrome();
    refreshNotes();
}

void MainWindow::selectionChanged() {
    if (m_security.isLocked()) {
        return;
    }
    const int current = m_noteList->currentRow();
    if (current < 0)
        return;
    const NoteListRow& item = m_noteList->noteModel()->row(current);
    const qint64 id = item.id;
    if (id == 0)
        return;
    const int kind = item.kind;

    // Puts the row of what is still open back as the current row; the
    // handler then runs again and stops at its first check.
    const auto reselect = [this](qint64 openId, int openKind) {
        m_noteList->setCurrentRow(m_noteList->noteModel()->rowOf(openKind, openId));
    };

    if (kind == ClipboardKind) {
        if (id == m_currentClipboardEntryId && m_showingClipboardEntry)
            return;
        if (saveCurrent())
            loadClipboardEntry(id);
        else
            reselect(m_currentClipboardEntryId, ClipboardKind);
        return;
    }

    if (id == m_currentNoteId)
        return;
    if (saveCurrent())
        loadNote(id);
    else
        reselect(m_currentNoteId, NoteKind);
}

} // namespace quillarium::ui::windows
