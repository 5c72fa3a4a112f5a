#include "ui/windows/MainWindow.h"

#include "core/services/NoteLimits.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

// What keeps the user from being trapped or frozen: a database that can only
// be read, a save that cannot succeed when the window closes, and notes too
// large for the editor.

namespace quillarium::ui::windows {

void MainWindow::announceReadOnlyDatabase() {
    m_readOnlyDatabase = m_backups.isDatabaseReadOnly();
    if (!m_readOnlyDatabase) {
        return;
    }
    auto* label = new QLabel(QStringLiteral("Read-only database"), this);
    label->setObjectName(QStringLiteral("readOnlyDatabaseLabel"));
    statusBar()->addPermanentWidget(label);
    m_titleEdit->setReadOnly(true);
    m_editor->setReadOnly(true);
    QTimer::singleShot(0, this, [this] {
        QMessageBox::information(
            this, QStringLiteral("Read-only database"),
            QStringLiteral("The database '%1' can only be read, so Quillarium opened it "
                           "read-only: notes can be read, searched and exported, but changes "
                           "cannot be saved.")
                .arg(m_backups.databaseFilePath()));
    });
}

bool MainWindow::resolveUnsavedChanges() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillarium"),
                    QStringLiteral("Your changes could not be saved: %1").arg(m_lastSaveError),
                    QMessageBox::NoButton, this);
    QPushButton* saveToFile =
        box.addButton(QStringLiteral("Save to File…"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Discard Changes"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(saveToFile);
    box.setEscapeButton(cancel);
    box.exec();

    if (box.clickedButton() == discard) {
        m_saveTimer->stop();
        m_dirty = false;
        return true;
    }
    if (box.clickedButton() != saveToFile) {
        return false;
    }
    QString baseName = m_titleEdit->text().trimmed();
    if (baseName.isEmpty()) {
        baseName = QStringLiteral("Untitled");
    }
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Note to File"),
        QDir(fileDialogFolder(QStringLiteral("export")))
            .filePath(baseName + QStringLiteral(".txt")),
        QStringLiteral("Text (*.txt)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) {
        return false;
    }
    rememberFileDialogFolder(QStringLiteral("export"), path);
    QSaveFile file(path);
    const QByteArray text =
        (m_titleEdit->text() + QStringLiteral("\n\n") + m_editor->toPlainText()).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        QMessageBox::warning(this, QStringLiteral("Quillarium"),
                             QStringLiteral("The note could not be written to '%1': %2")
                                 .arg(path, file.errorString()));
        return false;
    }
    m_saveTimer->stop();
    m_dirty = false;
    return true;
}

bool MainWindow::showOversizedNote(const core::models::Note& note) {
    using core::services::MaxNoteTextLength;
    using core::services::MaxParagraphLength;
    // Formatting the editor writes takes about 2.5 characters of HTML per
    // character of text in lines of 80; far more comes only from another tool
    // (or from very short lines) and would hold the window while it is read.
    constexpr qsizetype htmlLimit = core::services::MaxNoteHtmlLength;
    const qsizetype length = note.plainText.size();
    const qsizetype paragraph = core::services::longestParagraphLength(note.plainText);
    if (length <= MaxNoteTextLength && paragraph <= MaxParagraphLength &&
        note.contentHtml.size() <= htmlLimit) {
        return false;
    }
    // Laying out the whole text would hold the window for minutes: its
    // beginning is shown as plain text, short enough to show at once whatever
    // it holds, and nothing can change it here.
    const QString shown = note.plainText.left(MaxParagraphLength);
    m_editor->setPlainText(shown);
    m_editor->setReadOnly(true);
    m_titleEdit->setReadOnly(true);
    QString message;
    if (length > MaxNoteTextLength) {
        message = QStringLiteral("This note has %1 characters, more than the %2 the editor can "
                                 "handle: its first %3 are shown as plain text, read-only. Export "
                                 "it to read all of it.")
                      .arg(length)
                      .arg(MaxNoteTextLength)
                      .arg(shown.size());
    } else if (paragraph > MaxParagraphLength) {
        message = QStringLiteral("This note has a paragraph of %1 characters, more than the %2 "
                                 "the editor can handle in one paragraph: its first %3 characters "
                                 "are shown as plain text, read-only. Export it to read all of it.")
                      .arg(paragraph)
                      .arg(MaxParagraphLength)
                      .arg(shown.size());
    } else {
        message = QStringLiteral("This note's formatting is too large for the editor (%1 "
                                 "characters of HTML, more than %2): its first %3 characters are "
                                 "shown as plain text, read-only. Export it to read all of it.")
                      .arg(note.contentHtml.size())
                      .arg(htmlLimit)
                      .arg(shown.size());
    }
    showStatus(QStringLiteral("Too large to edit"), message);
    return true;
}

} // namespace quillarium::ui::windows
