/*
 * Prints the note shown in the editor, or exports it as a PDF. Both commands check
 * printableNoteShown before their modal dialog and again after it, because the window can lock or
 * change note while the dialog is open. Each command then builds a new QTextDocument, with the
 * title as a heading followed by the editor's content, and hands it to a QPrinter or a QPdfWriter.
 * The PDF is written through a QSaveFile, and the folder picked is remembered under the kind
 * "pdf".
 */
#include "ui/windows/MainWindow.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace quillarium::ui::windows {

namespace {

constexpr int PrintMessageTimeoutMs = 3000;

// A file name from the title: the characters no file system takes become "-".
QString pdfFileName(const QString& title) {
    // Each character in the set, each non-character and each control character becomes "-". For
    // example, "Plan: a/b" gives "Plan- a-b.pdf".
    QString name = title;
    for (QChar& character : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(character) || character.isNonCharacter() ||
            character.category() == QChar::Other_Control) {
            character = QLatin1Char('-');
        }
    }
    return name + QStringLiteral(".pdf");
}

} // namespace

bool MainWindow::printableNoteShown() const {
    // A note counts as open when its id is non-zero; a clipboard entry shown in the editor also
    // counts.
    return !m_security.isLocked() && (m_currentNoteId != 0 || m_showingClipboardEntry);
}

QString MainWindow::printableTitle() const {
    const QString title = m_titleEdit->text().trimmed();
    // A title of only spaces is empty after trimming, so it also prints as "Untitled".
    return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

std::unique_ptr<QTextDocument> MainWindow::printableDocument() const {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(m_editor->document()->defaultFont());
    QTextCursor cursor(document.get());
    // Escaping keeps markup in a title, such as "<b>", as visible text in the heading.
    cursor.insertHtml(QStringLiteral("<h1>%1</h1>").arg(printableTitle().toHtmlEscaped()));
    // What the editor holds now, saved or not.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // A fragment of the whole editor document carries its formatting into the copy.
    cursor.insertFragment(QTextDocumentFragment(m_editor->document()));
    return document;
}

void MainWindow::printCurrentNote() {
    if (!printableNoteShown()) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(printableTitle());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print Note"));
    // The note is checked again because the window may have locked while the dialog was open.
    if (dialog.exec() != QDialog::Accepted || !printableNoteShown()) {
        return;
    }
    // The temporary document lives until the end of this statement, after print returns.
    printableDocument()->print(&printer);
    showPassingStatus(QStringLiteral("Sent \"%1\" to the printer").arg(printableTitle()),
                      PrintMessageTimeoutMs);
}

void MainWindow::exportCurrentNoteAsPdf() {
    if (!printableNoteShown()) {
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Export as PDF"),
                       fileDialogFolder(QStringLiteral("pdf")), QStringLiteral("PDF (*.pdf)"));
    // Qt's own dialog, as for the other file commands.
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(pdfFileName(printableTitle()));
    if (dialog.exec() != QDialog::Accepted || !printableNoteShown()) {
        return;
    }
    // value(0) gives an empty string when nothing was selected, and that case is caught below.
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) {
        return;
    }
    rememberFileDialogFolder(QStringLiteral("pdf"), path);

    // Written aside and put in place whole, so a failure leaves any earlier
    // file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        {
            // The inner scope destroys the writer before commit is called.
            QPdfWriter writer(&file);
            writer.setTitle(printableTitle());
            writer.setCreator(QStringLiteral("Quillarium"));
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
            printableDocument()->print(&writer);
        }
        // A failed commit falls through to the error report, which uses the file's errorString.
        if (file.commit()) {
            showStatus(QStringLiteral("Exported"), QStringLiteral("Exported PDF to %1").arg(path),
                       PrintMessageTimeoutMs);
            return;
        }
    }
    // Reached when either open or commit fails.
    const QString error = QStringLiteral("Could not write '%1': %2").arg(path, file.errorString());
    showStatus(QStringLiteral("Export failed"), QStringLiteral("PDF export failed: %1").arg(error));
    QMessageBox::warning(this, QStringLiteral("PDF export failed"), error);
}

} // namespace quillarium::ui::windows
