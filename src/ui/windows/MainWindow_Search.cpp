// Search from the search box: started at once, completed off the window's
// thread; the hits replace the list's rows when they arrive, and the words
// searched for are marked in the open note.
#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListModel.h"
#include "ui/windows/NoteListView.h"
#include "ui/windows/NoteRowBuilder.h"

#include <QColor>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <vector>

namespace quillarium::ui::windows {

using core::models::NoteView;

namespace {

// Search hits completed first: a screen, so that the first results come
// quickly; an open note further down, up to SearchReach, comes with them.
constexpr std::size_t FirstSearchWindow = 20;
constexpr std::size_t SearchReach = 200;
constexpr std::size_t SearchWindow = 50; // search hits completed at a time after the first

} // namespace

bool MainWindow::isSearching() const {
    return m_searchPending;
}

void MainWindow::startSearch(const QString& searchText) {
    m_searchQuery = searchText;
    m_searchPending = true;
    m_search->start(searchText, FirstSearchWindow, m_currentNoteId, SearchReach);
}

void MainWindow::searchDelivered(const core::services::BackgroundSearch::Batch& batch) {
    const bool first = batch.offset == 0;
    if (first)
        m_searchPending = false;
    // Nothing reaches a locked window, nor a list that shows something else now.
    if (m_security.isLocked() || m_currentView == NoteView::Clipboard ||
        batch.query != m_searchBox->text().trimmed()) {
        return;
    }
    NoteListModel* model = m_noteList->noteModel();
    if (batch.failed) {
        if (first) {
            showLoadFailure(batch.error, false);
        } else {
            model->stopFetching();
            showPassingStatus(QStringLiteral("Load failed: %1").arg(batch.error));
        }
        return;
    }

    const NoteRowBuilder build;
    std::vector<NoteListRow> rows;
    rows.reserve(batch.results.size());
    int rowToSelect = -1;
    for (const auto& result : batch.results) {
        if (first && result.note.id == m_currentNoteId)
            rowToSelect = static_cast<int>(rows.size());
        rows.push_back(build.searchHit(result));
    }
    if (!first) {
        model->appendRows(std::move(rows));
        return;
    }

    m_searchRanking = batch.ranking;
    m_searchRequested = batch.requested;
    // Hits that went between ranking and reading are not counted.
    const qint64 total = static_cast<qint64>(m_searchRanking.size()) -
                         static_cast<qint64>(m_searchRequested - batch.results.size());
    const qint64 rememberedNoteId = m_currentNoteId;
    const quint64 ticket = batch.ticket;
    {
        const QSignalBlocker blocker(m_noteList);
        model->setFolderTagsShown(true); // a search looks past the folder filter
        model->reset(std::move(rows), total, [this, ticket] {
            if (m_searchRequested >= m_searchRanking.size() || m_search->latestTicket() != ticket) {
                m_noteList->noteModel()->stopFetching();
                return;
            }
            fetchMoreSearchResults();
        });
    }
    finishListing(rowToSelect, rememberedNoteId, true);
}

void MainWindow::fetchMoreSearchResults() {
    const std::size_t from = m_searchRequested;
    const std::size_t to = std::min(from + SearchWindow, m_searchRanking.size());
    std::vector<qint64> ids(m_searchRanking.begin() + static_cast<std::ptrdiff_t>(from),
                            m_searchRanking.begin() + static_cast<std::ptrdiff_t>(to));
    m_searchRequested = to;
    m_search->fetch(m_search->latestTicket(), m_searchQuery, std::move(ids), from);
}

void MainWindow::focusSearch() {
    if (m_security.isLocked())
        return;
    m_searchBox->setFocus(Qt::OtherFocusReason);
    m_searchBox->selectAll();
}

void MainWindow::highlightSearchMatchesInEditor() {
    QList<QTextEdit::ExtraSelection> selections;
    const QString searchText = m_searchBox->text().trimmed();
    if (!searchText.isEmpty() && m_currentNoteId != 0) {
        static const QRegularExpression termPattern(QStringLiteral("[\\p{L}\\p{N}_]+"));
        QTextDocument* document = m_editor->document();
        QTextCharFormat format;
        format.setBackground(QColor(NoteRowBuilder::highlightColor()));
        format.setForeground(QColor(QStringLiteral("#000000")));
        auto matches = termPattern.globalMatch(searchText);
        while (matches.hasNext()) {
            const QString term = matches.next().captured(0);
            if (term.isEmpty())
                continue;
            QTextCursor cursor(document);
            while (true) {
                cursor = document->find(term, cursor);
                if (cursor.isNull())
                    break;
                QTextEdit::ExtraSelection selection;
                selection.cursor = cursor;
                selection.format = format;
                selections.append(selection);
            }
        }
    }
    m_editor->setExtraSelections(selections);
}

} // namespace quillarium::ui::windows
