/*
 * Builds the main window over a TestDatabase, wiring the services as start-up does, and gives
 * tests helpers to drive it: finding widgets by name, clicking buttons, answering modal dialogs
 * from a polling timer, and running queued events. answerNextModal adds each timer to a list
 * shared by the whole process. The fixture's destructor destroys the window and then deletes every
 * timer still listed, so an answer prepared in one test cannot fire during a later one.
 */
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace quillarium::tests {

namespace {

// Answers prepared and not yet given: each ends with its window's fixture, so
// that one never answers a later test's dialog with that test's locals gone.
QList<QPointer<QTimer>>& pendingAnswers() {
    // Guarded pointers, so timers already deleted through deleteLater read as null here.
    static QList<QPointer<QTimer>> polls;
    return polls;
}

void cancelPendingAnswers() {
    for (const QPointer<QTimer>& poll : std::as_const(pendingAnswers())) {
        // Only timers still running never answered; stopped ones have answered or timed out and
        // are just waiting for deleteLater.
        if (!poll.isNull() && poll->isActive()) {
            qWarning("an answer prepared in %s found no dialog",
                     poll->property("test").toByteArray().constData());
        }
        // Deleting a null pointer does nothing, so entries whose timer is already gone are
        // skipped.
        delete poll.data();
    }
    pendingAnswers().clear();
}

} // namespace

WindowFixture::WindowFixture() = default;

WindowFixture::~WindowFixture() {
    destroyWindow();
    cancelPendingAnswers();
}

bool WindowFixture::create() {
    // Opens only when not yet open, so a test that opened the database to seed notes keeps that
    // connection.
    if (!m_database.repository().isOpen() && !m_database.open()) {
        qWarning("database open failed: %s", qPrintable(m_database.lastError()));
        return false;
    }
    auto repository = m_database.shared();
    // This one NoteService goes both to the window and to the import/export service; every other
    // service is built in place over the same repository.
    auto notes = std::make_shared<core::services::NoteService>(repository);
    m_window = std::make_unique<ui::windows::MainWindow>(
        *notes, core::services::FolderService(repository),
        core::services::ClipboardService(repository), core::services::ImportExportService(notes),
        core::services::SecurityService(repository), core::services::DesktopService(repository),
        core::services::BackupService(repository));
    m_window->show();
    // Lets the show and the first layout run before the test reads geometry.
    processEvents();
    return true;
}

void WindowFixture::destroyWindow() {
    m_window.reset();
}

core::services::NoteService WindowFixture::notes() {
    // Each call builds a new service over the shared repository, so what it writes is seen by the
    // window's services as well.
    return core::services::NoteService(m_database.shared());
}
core::services::FolderService WindowFixture::folders() {
    return core::services::FolderService(m_database.shared());
}
core::services::ClipboardService WindowFixture::clipboard() {
    return core::services::ClipboardService(m_database.shared());
}
core::services::SecurityService WindowFixture::security() {
    return core::services::SecurityService(m_database.shared());
}
core::services::BackupService WindowFixture::backups() {
    return core::services::BackupService(m_database.shared());
}

QWidget* findWidgetNamed(QWidget* root, const QString& name) {
    // Accessible and object names are tried across every descendant before any button text, so a
    // name wins over a caption that equals it. The first match in findChildren order is returned.
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->accessibleName() == name || widget->objectName() == name) {
            return widget;
        }
    }
    for (QWidget* widget : widgets) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text() == name) {
                return button;
            }
        }
    }
    return nullptr;
}

bool clickButton(QWidget* root, const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(findWidgetNamed(root, name));
    if (button == nullptr) {
        qWarning("no button named '%s'", qPrintable(name));
        return false;
    }
    button->click();
    return true;
}

void answerNextModal(std::function<void(QWidget* dialog)> answer, int timeoutMs) {
    // The timer has no parent; it is deleted by deleteLater once it answers or times out, or else
    // by cancelPendingAnswers.
    auto* poll = new QTimer;
    poll->setProperty("test", QByteArray(QTest::currentTestFunction()));
    pendingAnswers().append(poll);
    // The deadline starts now and is captured by value, so the timeout counts from this call, not
    // from the first poll.
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, deadline] {
        // The timer stops and is scheduled for deletion before answer runs, so it cannot fire
        // again for the same dialog while answer closes it or arms the next answer.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        } else if (deadline.hasExpired()) {
            poll->stop();
            poll->deleteLater();
            qWarning("no modal dialog appeared");
        }
    });
    // Polls every 10 ms; the ticks arrive through the event loop that the dialog's exec() runs.
    poll->start(10);
}

void processEvents(int milliseconds) {
    QCoreApplication::processEvents();
    if (milliseconds > 0) {
        QTest::qWait(milliseconds);
    }
    QCoreApplication::processEvents();
}

bool waitForSearch(ui::windows::MainWindow& window) {
    QDeadlineTimer deadline(10000);
    QCoreApplication::processEvents();
    while (window.isSearching() && !deadline.hasExpired()) {
        // Each round handles events for at most 5 ms and then sleeps 1 ms, giving the search
        // thread time to finish.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    // False means the search was still running when the 10 s ran out.
    return !window.isSearching();
}

} // namespace quillarium::tests
