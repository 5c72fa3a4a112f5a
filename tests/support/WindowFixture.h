#pragma once

#include "support/TestDatabase.h"
#include "ui/windows/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace quillarium::tests {

// A fresh database file and a MainWindow over it, built the way start-up
// builds it. Prepare the database (notes, settings) before calling create().
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    TestDatabase& database() { return m_database; }
    // Builds and shows the window; false (with the message) when the database cannot open.
    bool create();
    ui::windows::MainWindow& window() { return *m_window; }
    // Destroys the window (as closing the program would), keeping the database.
    void destroyWindow();

    // The service handles, over the same repository as the window's.
    core::services::NoteService notes();
    core::services::FolderService folders();
    core::services::ClipboardService clipboard();
    core::services::SecurityService security();
    core::services::BackupService backups();

private:
    TestDatabase m_database;
    std::unique_ptr<ui::windows::MainWindow> m_window;
};

// The widget of type T under `root` whose text (buttons), accessible name or
// object name is `name`; null when there is none.
QWidget* findWidgetNamed(QWidget* root, const QString& name);
template <typename T>
T* findNamed(QWidget* root, const QString& name) {
    return qobject_cast<T*>(findWidgetNamed(root, name));
}
// Clicks the button with this text or accessible name; fails the test when absent.
bool clickButton(QWidget* root, const QString& name);

// Runs `answer` on the next modal dialog as soon as it appears (polling from
// a timer, since the dialog's exec() blocks the test). Call it right before
// the action that opens the dialog. `answer` must close the dialog.
void answerNextModal(std::function<void(QWidget* dialog)> answer, int timeoutMs = 5000);

// Lets queued events and zero-delay timers run.
void processEvents(int milliseconds = 0);

// Waits until the results of the window's latest search have arrived (search
// runs off the window's thread); false when they did not within 10 s.
bool waitForSearch(ui::windows::MainWindow& window);

} // namespace quillarium::tests
