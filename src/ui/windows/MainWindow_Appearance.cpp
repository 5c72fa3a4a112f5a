#include "ui/windows/MainWindow.h"

#include "ui/dialogs/DialogFitter.h"
#include "ui/style/Icons.h"
#include "ui/windows/EmptyListHint.h"
#include "ui/windows/NoteListView.h"
#include "ui/windows/OverflowToolRow.h"
#include "ui/windows/TrashedNoteBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace quillarium::ui::windows {

using style::Icons;

namespace {

// The icon of each menu entry, by its text without the mnemonic marker.
const QHash<QString, QString>& menuIconNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("New Note"), QStringLiteral("document-new")},
        {QStringLiteral("Import…"), QStringLiteral("document-import")},
        {QStringLiteral("Export…"), QStringLiteral("document-export")},
        {QStringLiteral("Export All…"), QStringLiteral("document-save-as")},
        {QStringLiteral("Print…"), QStringLiteral("document-print")},
        {QStringLiteral("Export as PDF…"), QStringLiteral("document-export")},
        {QStringLiteral("Backup Database…"), QStringLiteral("document-save")},
        {QStringLiteral("Restore Database…"), QStringLiteral("document-revert")},
        {QStringLiteral("Check Database Integrity"), QStringLiteral("tools-check-spelling")},
        {QStringLiteral("Exit"), QStringLiteral("application-exit")},
        {QStringLiteral("Quit"), QStringLiteral("application-exit")},
        {QStringLiteral("Settings…"), QStringLiteral("preferences-system")},
        {QStringLiteral("Credentials…"), QStringLiteral("dialog-password")},
        {QStringLiteral("About Quillarium"), QStringLiteral("help-about")},
        {QStringLiteral("Open Quillarium"), QStringLiteral("window-new")},
        {QStringLiteral("Lock Now"), QStringLiteral("system-lock-screen")},
        {QStringLiteral("Set/Change Password…"), QStringLiteral("dialog-password")},
        {QStringLiteral("Find…"), QStringLiteral("edit-find")},
        {QStringLiteral("Find in Note…"), QStringLiteral("edit-find")},
        {QStringLiteral("Delete Permanently"), QStringLiteral("edit-delete")},
        {QStringLiteral("Delete Permanently…"), QStringLiteral("edit-delete")},
        {QStringLiteral("Empty Trash"), QStringLiteral("trash-empty")},
        {QStringLiteral("Empty Trash…"), QStringLiteral("trash-empty")},
        {QStringLiteral("Move to Trash"), QStringLiteral("user-trash")},
        {QStringLiteral("Undo"), QStringLiteral("edit-undo")},
        {QStringLiteral("Redo"), QStringLiteral("edit-redo")},
        {QStringLiteral("Copy"), QStringLiteral("edit-copy")},
        {QStringLiteral("Paste"), QStringLiteral("edit-paste")},
    };
    return names;
}

void iconMenu(QMenu* menu) {
    if (menu == nullptr)
        return;
    const auto actions = menu->actions();
    for (QAction* action : actions) {
        if (action->menu() != nullptr) {
            iconMenu(action->menu());
            continue;
        }
        if (action->isSeparator() || action->isCheckable() || !action->icon().isNull())
            continue;
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        const QString name = menuIconNames().value(text);
        if (!name.isEmpty())
            action->setIcon(Icons::named(name));
    }
}

// A text button shown as its icon alone; its text remains its accessible name.
void showIconOnly(QToolButton* button, const QString& iconName) {
    if (button == nullptr)
        return;
    button->setIcon(Icons::named(iconName));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (button->accessibleName().isEmpty())
        button->setAccessibleName(button->text());
}

// "B", "I", "U", "S" keep their letters, each drawn in the style it applies.
void styleLetter(QToolButton* button, void (QFont::*apply)(bool)) {
    if (button == nullptr)
        return;
    QFont font = button->font();
    (font.*apply)(true);
    button->setFont(font);
    // Square like the icon buttons beside them.
    button->setMinimumWidth(button->sizeHint().height());
}

// Gives the open notes' tabs in the menu bar's corner the width the menus
// leave free, so that they show whole titles instead of one squeezed tab.
// Holds the open notes' tabs in the menu bar's corner, at the width left
// beside the menus. QMenuBar places its corner widget by the widget's size
// hint, so the hint is that width: the tabs then know the room they really
// have, scroll, and keep the current one in sight instead of running past the
// window's edge.
class CornerTabs : public QWidget {
public:
    CornerTabs(QMenuBar* menuBar, QTabBar* tabs)
        : QWidget(menuBar)
        , m_menuBar(menuBar)
        , m_tabs(tabs) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tabs);
        menuBar->installEventFilter(this);
    }

    QSize sizeHint() const override { return {m_width, m_tabs->sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, m_tabs->minimumSizeHint().height()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_menuBar && event->type() == QEvent::Resize) {
            fit();
        }
        return false;
    }

private:
    void fit() {
        int menusEnd = 0;
        for (QAction* action : m_menuBar->actions()) {
            menusEnd = std::max(menusEnd, m_menuBar->actionGeometry(action).right());
        }
        constexpr int Gap = 12;
        const int width = std::max(0, m_menuBar->width() - menusEnd - Gap);
        if (width != m_width) {
            m_width = width;
            updateGeometry();
            // Lays the bar out again with the corner's new width.
            m_menuBar->setCornerWidget(this, Qt::TopRightCorner);
        }
    }

    QMenuBar* m_menuBar;
    QTabBar* m_tabs;
    int m_width = 0;
};

} // namespace

void MainWindow::applyAppearance() {
    applyIcons();
    dialogs::DialogFitter::install();

    // The open notes' tabs share the menu bar's line, to the right of the
    // menus, leaving the editor that line's height.
    if (m_tabBar != nullptr) {
        const bool shown = !m_tabBar->isHidden();
        menuBar()->setCornerWidget(new CornerTabs(menuBar(), m_tabBar), Qt::TopRightCorner);
        m_tabBar->setVisible(shown);
    }

    // The trash bar offers the menu's Delete Permanently beside Restore.
    if (m_deletePermanentlyAction != nullptr && m_trashedNoteBar != nullptr) {
        auto* deleteButton =
            new QPushButton(QStringLiteral("Delete Permanently"), m_trashedNoteBar);
        deleteButton->setIcon(Icons::named(QStringLiteral("edit-delete")));
        m_trashedNoteBar->addButton(deleteButton);
        connect(deleteButton, &QPushButton::clicked, this, [this] { deleteCurrentPermanently(); });
    }

    // An empty list says why and what to do.
    new EmptyListHint(m_noteList, [this] { return emptyListText(); });

    // The note's folder selector gives up width before the buttons beside it
    // wrap onto a line of their own.
    m_noteFolderSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_noteFolderSelector->setMinimumContentsLength(6);

    // The buttons only some views show keep their place while hidden, so
    // switching views never moves the search box or anything else in the rows.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_importButton, m_exportButton, m_exportAllButton}) {
        QSizePolicy policy = control->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        control->setSizePolicy(policy);
    }
}

void MainWindow::applyIcons() {
    if (windowIcon().isNull() || windowIcon().cacheKey() == QIcon().cacheKey())
        setWindowIcon(Icons::program());

    const QList<std::pair<QAbstractButton*, const char*>> buttons{
        {m_newNoteButton, "document-new"},
        {m_importButton, "document-import"},
        {m_exportButton, "document-export"},
        {m_exportAllButton, "document-save-as"},
        {m_lockButton, "system-lock-screen"},
        {m_newFolderButton, "folder-new"},
        {m_renameFolderButton, "edit-rename"},
        {m_deleteFolderButton, "edit-delete"},
        {m_restoreButton, "edit-undo"},
        {m_clearScratchpadButton, "edit-clear-all"},
        {m_convertScratchpadButton, "document-new"},
        {m_copyClipButton, "edit-copy"},
        {m_deleteClipButton, "edit-delete"},
        {m_clearHistoryButton, "edit-clear-all"},
        {m_unlockButton, "system-lock-screen"},
    };
    for (const auto& [button, name] : buttons) {
        if (button != nullptr)
            button->setIcon(Icons::named(QString::fromLatin1(name)));
    }
    if (m_lockButton != nullptr)
        m_lockButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    if (m_searchBox != nullptr && m_searchBox->actions().isEmpty())
        m_searchBox->addAction(Icons::named(QStringLiteral("edit-find")),
                               QLineEdit::LeadingPosition);

    styleLetter(m_boldButton, &QFont::setBold);
    styleLetter(m_italicButton, &QFont::setItalic);
    styleLetter(m_underlineButton, &QFont::setUnderline);
    styleLetter(m_strikeButton, &QFont::setStrikeOut);
    showIconOnly(m_bulletButton, QStringLiteral("format-list-unordered"));
    showIconOnly(m_numberedButton, QStringLiteral("format-list-ordered"));
    showIconOnly(m_checklistButton, QStringLiteral("checkbox"));
    showIconOnly(m_linkButton, QStringLiteral("insert-link"));
    showIconOnly(m_alignLeftButton, QStringLiteral("format-justify-left"));
    showIconOnly(m_alignCenterButton, QStringLiteral("format-justify-center"));
    showIconOnly(m_alignRightButton, QStringLiteral("format-justify-right"));
    showIconOnly(m_justifyButton, QStringLiteral("format-justify-fill"));
    showIconOnly(m_outdentButton, QStringLiteral("format-indent-less"));
    showIconOnly(m_indentButton, QStringLiteral("format-indent-more"));
    showIconOnly(m_undoButton, QStringLiteral("edit-undo"));
    showIconOnly(m_redoButton, QStringLiteral("edit-redo"));
    // Named in full where the formatting row's "»" menu lists them.
    if (auto* row = findChild<OverflowToolRow*>(QStringLiteral("formatToolbar"))) {
        row->setMenuText(m_alignLeftButton, QStringLiteral("Align Left"));
        row->setMenuText(m_alignCenterButton, QStringLiteral("Align Center"));
        row->setMenuText(m_alignRightButton, QStringLiteral("Align Right"));
        row->setMenuText(m_justifyButton, QStringLiteral("Justify"));
    }

    const auto menus = menuBar()->actions();
    for (QAction* action : menus)
        iconMenu(action->menu());
    if (m_lockButton != nullptr)
        iconMenu(m_lockButton->menu());
    if (m_trayIcon != nullptr) {
        iconMenu(m_trayIcon->contextMenu());
        m_trayIcon->setIcon(windowIcon());
    }
}

void MainWindow::showContextControls() {
    const bool clipboardView = m_currentView == core::models::NoteView::Clipboard;
    const bool noteOpen = m_currentNoteId != 0 && !m_showingClipboardEntry;
    if (m_trashedNoteBar != nullptr)
        m_trashedNoteBar->setVisible(noteOpen && m_currentInTrash && !clipboardView &&
                                     !m_security.isLocked());
    const bool scratchpad = noteOpen && m_currentIsScratchpad && !clipboardView;
    m_clearScratchpadButton->setVisible(scratchpad);
    m_convertScratchpadButton->setVisible(scratchpad);
}

QString MainWindow::emptyListText() const {
    if (m_security.isLocked())
        return {};
    const QString search = m_searchBox->text().trimmed();
    if (!search.isEmpty())
        return QStringLiteral("No matches for \u201c%1\u201d").arg(search);
    const bool allFolders = m_folderFilter->currentData().toLongLong() == -1;
    switch (m_currentView) {
    case core::models::NoteView::Active:
        return allFolders ? QStringLiteral("No notes yet: New Note (Ctrl+N)")
                          : QStringLiteral("No notes in this folder: New Note (Ctrl+N)");
    case core::models::NoteView::Pinned:
        return QStringLiteral("No pinned notes");
    case core::models::NoteView::Archived:
        return QStringLiteral("No archived notes");
    case core::models::NoteView::Trash:
        return QStringLiteral("Trash is empty");
    case core::models::NoteView::Clipboard:
        return QStringLiteral("Clipboard history is empty");
    default:
        return {};
    }
}

void MainWindow::showStatus(const QString& text, int timeoutMs) {
    showStatus(text, text, timeoutMs);
}

void MainWindow::showStatus(const QString& outcome, const QString& message, int timeoutMs) {
    if (m_statusLabel != nullptr)
        m_statusLabel->setText(outcome);
    showPassingStatus(message, timeoutMs);
}

void MainWindow::showPassingStatus(const QString& message, int timeoutMs) {
    statusBar()->showMessage(message, timeoutMs);
}

} // namespace quillarium::ui::windows
