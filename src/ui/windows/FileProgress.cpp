#include "ui/windows/FileProgress.h"

#include <QLocale>

namespace quillarium::ui::windows {

namespace {

// Counts with grouped digits ("2,000"), as the rest of the window's English.
QString count(int value) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

} // namespace

FileProgress::FileProgress(QWidget* parent, const QString& title, const QString& verb, int total,
                           int delayMs)
    : m_dialog(new QProgressDialog(parent))
    , m_verb(verb)
    , m_total(total) {
    m_dialog->setObjectName(QStringLiteral("fileProgress"));
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setCancelButtonText(QStringLiteral("Cancel"));
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setRange(0, total);
    m_dialog->setMinimumDuration(delayMs);
    m_dialog->setValue(0);
}

FileProgress::~FileProgress() {
    delete m_dialog;
}

bool FileProgress::step(int done) {
    if (m_dialog.isNull())
        return !m_cancelled;
    m_dialog->setLabelText(
        QStringLiteral("%1 %2 of %3…").arg(m_verb, count(done + 1), count(m_total)));
    // A modal dialog handles the window's events here: it repaints, and the
    // cancel button is read.
    m_dialog->setValue(done);
    if (m_dialog->wasCanceled())
        m_cancelled = true;
    return !m_cancelled;
}

} // namespace quillarium::ui::windows
