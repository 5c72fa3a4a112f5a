#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QString>

namespace quillarium::ui::windows {

// The progress of a command that works through many files: a window-modal
// QProgressDialog ("Importing 128 of 2,000…") that appears only once the work
// has taken longer than `delayMs`, and lets the window repaint between files.
class FileProgress {
public:
    // `verb` starts the label ("Importing", "Exporting").
    FileProgress(QWidget* parent, const QString& title, const QString& verb, int total,
                 int delayMs);
    ~FileProgress();
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    // Before file `done` (counted from 0); false once the user cancelled.
    bool step(int done);
    bool cancelled() const { return m_cancelled; }

private:
    QPointer<QProgressDialog> m_dialog;
    QString m_verb;
    int m_total = 0;
    bool m_cancelled = false;
};

} // namespace quillarium::ui::windows
