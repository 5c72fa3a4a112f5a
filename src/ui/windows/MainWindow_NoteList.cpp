#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListRoles.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <vector>

namespace quillarium::ui::windows {

using core::models::NoteView;

namespace {

constexpr QChar MatchStart(0x0002);
constexpr QChar MatchEnd(0x0003);

const QSize RichRowSize(0, 52);
const QString HighlightColor = QStringLiteral("#ffe08a");

QString searchHighlightHtml(const QString& text) {
    QString html = text.toHtmlEscaped();
    html.replace(MatchStart, QStringLiteral("<span style=\"background-color:#ffe08a; "
                                            "color:#000000;\">"));
    html.replace(MatchEnd, QStringLiteral("</span>"));
    return html;
}

QString withoutMarkers(QString text) {
    text.remove(MatchStart);
    text.remove(MatchEnd);
    return text;
}

// One line of at most 80 characters; "(empty)" when nothing is left.
QString clipboardPreview(const QString& text) {
    // Long entries: simplifying a generous prefix gives the same first 77
    // characters whenever that prefix alone yields more than 80.
    constexpr qsizetype PrefixLength = 4096;
    QString preview;
    if (text.size() > PrefixLength) {
        preview = withoutMarkers(text.left(PrefixLength)).simplified();
        if (preview.size() <= 80)
            preview = withoutMarkers(text).simplified();
    } else {
        preview = withoutMarkers(text).simplified();
    }
    if (preview.size() > 80)
        preview = preview.left(77) + QChar(0x2026);
    if (preview.isEmpty())
        preview = QStringLiteral("(empty)");
    return preview;
}

// The default locale's short date and time, in local time; empty when absent.
class DateFormatter {
public:
    DateFormatter()
        : m_format(m_locale.dateTimeFormat(QLocale::ShortFormat)) {}
    QString operator()(const QDateTime& time) const {
        return time.isValid() ? m_locale.toString(time.toLocalTime(), m_format) : QString();
    }

private:
    QLocale m_locale;
    QString m_format;
};

QListWidgetItem* makeRow(const QString& text, qint64 id, int kind) {
    auto* item = new QListWidgetItem(text);
    item->setData(IdRole, id);
    item->setData(KindRole, kind);
    return item;
}

// Paints the rich text of search hits (highlighted terms, grey second line);
// every other row is painted as usual. The document is built only for rows
// being painted, so long hit lists cost nothing until they are scrolled to.
class SearchHitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString html = index.data(RichTextRole).toString();
        if (html.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QTextDocument document;
        document.setDocumentMargin(2);
        document.setDefaultFont(opt.font);
        document.setHtml(html);
        document.setTextWidth(opt.rect.width());

        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        if (opt.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        context.clip = QRectF(0, 0, opt.rect.width(), opt.rect.height());

        painter->save();
        painter->translate(opt.rect.topLeft());
        painter->setClipRect(context.clip);
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }
};

} // namespace

void MainWindow::installNoteListActions() {
    // Delete on the list does what the "Move to Trash" button does.
    auto* trashKey = new QAction(m_noteList);
    trashKey->setShortcut(QKeySequence(QKeySequence::Delete));
    trashKey->setShortcutContext(Qt::WidgetShortcut);
    m_noteList->addAction(trashKey);
    connect(trashKey, &QAction::triggered, this, [this] {
        if (m_trashButton->isEnabled() && m_noteList->currentItem() != nullptr) {
            m_trashButton->click();
        }
    });

    m_noteList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_noteList, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = m_noteList->itemAt(at);
        if (item == nullptr) {
            return;
        }
        // The menu acts on the row under the mouse, which opens first.
        if (m_noteList->currentItem() != item) {
            m_noteList->setCurrentItem(item);
        }
        if (m_noteList->currentItem() != item) {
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
    m_noteList->setItemDelegate(new SearchHitDelegate(m_noteList));
    // Every row of one listing has the same height (one line, or the fixed
    // height of hit and clipboard rows), so the view need not measure 20,000
    // rows each time the list is rebuilt.
    m_noteList->setUniformItemSizes(true);
}

void MainWindow::refreshNotes() {
    if (m_security.isLocked()) {
        return; // nothing is listed, counted or opened while locked
    }
    const QString searchText = m_searchBox->text().trimmed();
    const qint64 rememberedNoteId = m_currentNoteId;
    const bool clipboardView = m_currentView == NoteView::Clipboard;

    int rowToSelect = -1;
    {
        const QSignalBlocker blocker(m_noteList);
        m_noteList->setUpdatesEnabled(false);
        m_noteList->clear();

        QString error;
        const DateFormatter formatDate;
        bool failed = false;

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
                failed = true;
            } else {
                for (const auto& result : results) {
                    const QString preview = clipboardPreview(
                        result.snippet.isEmpty() ? result.entry.content : result.snippet);
                    const QString date = formatDate(result.entry.lastUsedAt);
                    auto* item =
                        makeRow(date.isEmpty() ? preview : preview + QLatin1Char('\n') + date,
                                result.entry.id, ClipboardKind);
                    item->setToolTip(preview);
                    item->setSizeHint(RichRowSize);
                    if (result.entry.id == m_currentClipboardEntryId)
                        rowToSelect = m_noteList->count();
                    m_noteList->addItem(item);
                }
            }
        } else if (!searchText.isEmpty()) {
            const auto results = m_notes.search(searchText, &error);
            if (!error.isEmpty()) {
                failed = true;
            } else {
                const QString emDash = QStringLiteral(" \u2014 ");
                for (const auto& result : results) {
                    const QString title = result.note.title.isEmpty() ? QStringLiteral("Untitled")
                                                                      : result.note.title;
                    const QString titleHtml = result.highlightedTitle.isEmpty()
                                                  ? title.toHtmlEscaped()
                                                  : searchHighlightHtml(result.highlightedTitle);
                    const QString snippetText = withoutMarkers(result.snippet);
                    const QString snippetHtml = searchHighlightHtml(result.snippet);
                    const QString date = formatDate(result.note.updatedAt);

                    QString secondLine;
                    if (snippetText.isEmpty())
                        secondLine = date;
                    else if (date.isEmpty())
                        secondLine = snippetText;
                    else
                        secondLine = snippetText + emDash + date;

                    QString detailHtml;
                    if (snippetHtml.isEmpty())
                        detailHtml = date.toHtmlEscaped();
                    else if (date.isEmpty())
                        detailHtml = snippetHtml;
                    else
                        detailHtml = snippetHtml + emDash + date.toHtmlEscaped();

                    auto* item =
                        makeRow(title + QLatin1Char('\n') + secondLine, result.note.id, NoteKind);
                    item->setSizeHint(RichRowSize);
                    item->setToolTip(
                        QStringLiteral("<b>%1</b><br>%2%3")
                            .arg(titleHtml, snippetHtml,
                                 date.isEmpty() ? QString() : QStringLiteral("<br>%1").arg(date)));
                    item->setData(RichTextRole,
                                  QStringLiteral("<b>%1</b><br><span style=\"color:#666666;\">"
                                                 "%2</span>")
                                      .arg(titleHtml, detailHtml));
                    if (result.note.id == rememberedNoteId)
                        rowToSelect = m_noteList->count();
                    m_noteList->addItem(item);
                }
            }
        } else {
            auto notes = m_notes.notes(m_currentView, selectedFolderFilter(), &error);
            if (!error.isEmpty()) {
                failed = true;
            } else {
                if (m_currentView == NoteView::Scratchpad && notes.empty()) {
                    QString scratchpadError;
                    if (auto scratchpad = m_notes.scratchpad(&scratchpadError))
                        notes.push_back(std::move(*scratchpad));
                }
                for (const auto& note : notes) {
                    if (note.id == rememberedNoteId)
                        rowToSelect = m_noteList->count();
                    m_noteList->addItem(
                        makeRow(note.title.isEmpty() ? QStringLiteral("Untitled") : note.title,
                                note.id, NoteKind));
                }
            }
        }

        if (failed) {
            // The list stays empty and the editor keeps what it shows.
            statusBar()->showMessage(QStringLiteral("Load failed: %1").arg(error));
            m_statusLabel->setText(clipboardView
                                       ? QStringLiteral("Unable to load clipboard history.")
                                       : QStringLiteral("Unable to load notes."));
            m_noteList->setUpdatesEnabled(true);
            return;
        }

        if (rowToSelect < 0 && rememberedNoteId == 0 && m_noteList->count() > 0)
            rowToSelect = 0;
        if (rowToSelect >= 0)
            m_noteList->setCurrentRow(rowToSelect);
        m_noteList->setUpdatesEnabled(true);
    }

    const int rows = m_noteList->count();
    // With nothing open, the selected row is opened (in the clipboard view the
    // shown entry is found already open and nothing changes).
    if (rowToSelect >= 0 && rememberedNoteId == 0)
        selectionChanged();

    if (rows > 0) {
        m_statusLabel->setText(QStringLiteral("%1 result%2")
                                   .arg(rows)
                                   .arg(rows == 1 ? QString() : QStringLiteral("s")));
    } else {
        m_statusLabel->setText(searchText.isEmpty()
                                   ? (clipboardView ? QStringLiteral("No clipboard items")
                                                    : QStringLiteral("No notes"))
                                   : QStringLiteral("No matches"));
    }
    if (clipboardView) {
        statusBar()->showMessage(rows == 1 ? QStringLiteral("1 clipboard item")
                                           : QStringLiteral("%1 clipboard items").arg(rows),
                                 2500);
    } else {
        statusBar()->showMessage(
            rows == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(rows), 2500);
    }

    if (m_currentNoteId != 0 && m_currentView != NoteView::Clipboard)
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
    QListWidgetItem* item = m_noteList->currentItem();
    if (!item)
        return;
    const qint64 id = item->data(IdRole).toLongLong();
    if (id == 0)
        return;
    const int kind = item->data(KindRole).toInt();

    // Puts the row of what is still open back as the current row; the
    // handler then runs again and stops at its first check.
    const auto reselect = [this](qint64 openId, int openKind) {
        for (int row = 0; row < m_noteList->count(); ++row) {
            const QListWidgetItem* candidate = m_noteList->item(row);
            if (candidate->data(KindRole).toInt() == openKind &&
                candidate->data(IdRole).toLongLong() == openId) {
                m_noteList->setCurrentRow(row);
                return;
            }
        }
        m_noteList->setCurrentItem(nullptr);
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
        format.setBackground(QColor(HighlightColor));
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
