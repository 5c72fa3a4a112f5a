/*
 * Tests a settings dialog against a temporary database and temporary desktop-entry folders. Each
 * test opens a TestDatabase, seeds rows in its settings table, and builds the dialog over four
 * services that share that database. It then drives controls found by their label, check-box or
 * menu text, and checks what apply() leaves in the settings table and in the desktop entry files
 * under the XDG folders set in initTestCase. The window tests schedule a polling answer before the
 * call that shows the dialog, so the answer runs inside the dialog's modal loop. Database triggers
 * make chosen keys fail, to check the order of writes and how errors are reported.
 */
#include "support/WindowFixture.h"
#include "ui/dialogs/SettingsDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

using namespace quillarium;
using namespace quillarium::tests;
using quillarium::ui::dialogs::SettingsDialog;
using quillarium::ui::windows::MainWindow;

namespace {

// Message raised by the triggers from refuseWritesOf; the expected error texts embed it, so the
// message apply() reports can be traced to the refused key.
const QString Refusal = QStringLiteral("refused by test");

// The check boxes of the dialog, in the order their values are listed below.
const QStringList CheckBoxes = {
    QStringLiteral("Start at login"),
    QStringLiteral("Close to tray instead of quitting"),
    QStringLiteral("Show tray notifications"),
    QStringLiteral("Register .txt, .md, and .html file associations"),
    QStringLiteral("Clear clipboard history when locking"),
    QStringLiteral("Monitor the system clipboard"),
    QStringLiteral("Automatic periodic backup"),
    QStringLiteral("Lock when the screen locks"),
    QStringLiteral("Lock before the computer sleeps"),
};

// Every settings row as "key=value;..." sorted by key.
QString settingsDump(TestDatabase& database) {
    // group_concat yields NULL when the table is empty, so coalesce turns that into an empty
    // string. Rows b=2 and a=1 come out as "a=1;b=2", which makes two dumps comparable as plain
    // strings.
    return database
        .scalar(QStringLiteral("SELECT coalesce(group_concat(key || '=' || value, ';'), '') "
                               "FROM (SELECT key, value FROM settings ORDER BY key)"))
        .toString();
}

// Each pair is split at its first '=', so a value may itself contain '='. For example,
// "editor_font_family=DejaVu Serif" stores key editor_font_family with value "DejaVu Serif".
// INSERT OR REPLACE lets a later pair for the same key overwrite an earlier one.
void storeSettings(TestDatabase& database, const QStringList& pairs) {
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        database.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                      {pair.left(equals), pair.mid(equals + 1)});
    }
}

// Makes every write of `key` fail inside the database, as a full disk or a
// damaged file would.
void refuseWritesOf(TestDatabase& database, const QString& key) {
    // Two triggers are created, refuse_INSERT and refuse_UPDATE, so both a new row and a changed
    // row for the key are refused. The key and message are spliced into the SQL text rather than
    // bound as parameters.
    for (const QString& event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE")}) {
        database.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON settings WHEN "
                                     "NEW.key = '%2' BEGIN SELECT RAISE(ABORT, '%3'); END")
                          .arg(event, key, Refusal));
    }
}

// The field of the form row labelled `label`.
template <typename T>
T* fieldLabeled(QWidget* root, const QString& label) {
    // Labels are matched on their full text, colon included, and the first match wins. The result
    // is null when no label matches, when the label has no buddy, or when the buddy is not a T.
    for (QLabel* candidate : root->findChildren<QLabel*>()) {
        if (candidate->text() == label) {
            return qobject_cast<T*>(candidate->buddy());
        }
    }
    return nullptr;
}

// Uses the first button box found in the dialog; returns null when the dialog has no box or the
// box lacks that standard button.
QPushButton* dialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    return box != nullptr ? box->button(which) : nullptr;
}

// Runs `answer` on the next modal widget of type T once it is shown; the flag
// tells whether that happened within `timeoutMs`.
template <typename T>
std::shared_ptr<bool> answerNext(std::function<void(T*)> answer, int timeoutMs = 5000) {
    // The flag is shared so that the caller can read it after the timer has fired, long after this
    // function has returned.
    auto answered = std::make_shared<bool>(false);
    // The timer has no parent and frees itself through deleteLater; the elapsed clock is deleted
    // on whichever branch ends the polling.
    auto* poll = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        // Only the active modal widget is examined, so a non-modal window or a modal widget of
        // another type is ignored and polling continues. With T = QDialog, any dialog matches.
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The timer is stopped and the clock freed before answer runs, because answer may
            // click a button that starts a nested event loop. Without that, the timer could fire
            // again inside that loop and call answer twice.
            poll->stop();
            poll->deleteLater();
            delete elapsed;
            *answered = true;
            answer(widget);
        } else if (elapsed->hasExpired(timeoutMs)) {
            poll->stop();
            poll->deleteLater();
            delete elapsed;
        }
    });
    // Polls every 10 ms. The timer only fires once an event loop runs, such as the dialog's own
    // modal loop or processEvents.
    poll->start(10);
    return answered;
}

// The status label is taken to be the first label whose interaction flags equal exactly
// TextSelectableByMouse. A label with any extra flag set is skipped.
QLabel* windowStatusLabel(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->textInteractionFlags() == Qt::TextSelectableByMouse) {
            return label;
        }
    }
    return nullptr;
}

// Searches the menu bar first, then every action in the window. Text is compared exactly, mnemonic
// ampersand and ellipsis included, as in "&Settings…".
QAction* menuAction(QMainWindow& window, const QString& text) {
    for (QAction* action : window.menuBar()->findChildren<QAction*>()) {
        if (action->text() == text) {
            return action;
        }
    }
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Parent folders are created first. The result is false when the file cannot be opened or fewer
// bytes than given were written, for example when the path names an existing folder.
bool writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// An unreadable or absent file yields a marker text, so that a comparison with expected contents
// fails instead of matching empty contents.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The edits a user makes to every control of a fresh database's dialog, and
// what each write leaves behind, in the order the dialog writes them.
void editEveryControl(SettingsDialog* dialog) {
    // These choices set each check box to the opposite of its fresh-database state, where boxes 2,
    // 7 and 8 start checked and the rest start unchecked. As a result, every write apply() makes
    // is visible afterwards.
    for (const QString& name : {CheckBoxes[0], CheckBoxes[1], CheckBoxes[3], CheckBoxes[4],
                                CheckBoxes[5], CheckBoxes[6]}) {
        findNamed<QCheckBox>(dialog, name)->setChecked(true);
    }
    for (const QString& name : {CheckBoxes[2], CheckBoxes[7], CheckBoxes[8]}) {
        findNamed<QCheckBox>(dialog, name)->setChecked(false);
    }
    auto* font = fieldLabeled<QFontComboBox>(dialog, QStringLiteral("Font:"));
    // findText returns -1 if the family is missing, which is why initTestCase insists that it is
    // installed.
    font->setCurrentIndex(font->findText(QStringLiteral("DejaVu Serif")));
    fieldLabeled<QSpinBox>(dialog, QStringLiteral("Size:"))->setValue(20);
    auto* autoLock = fieldLabeled<QComboBox>(dialog, QStringLiteral("Auto-lock after inactivity:"));
    // The items carry their minutes and days as data. So "5 minutes" is stored as 5 and "Keep 90
    // days" as 90, matching the after-values in writeOrderAndFailures.
    autoLock->setCurrentIndex(autoLock->findText(QStringLiteral("5 minutes")));
    auto* retention = fieldLabeled<QComboBox>(dialog, QStringLiteral("Retention:"));
    retention->setCurrentIndex(retention->findText(QStringLiteral("Keep 90 days")));
    fieldLabeled<QSpinBox>(dialog, QStringLiteral("Interval:"))->setValue(3);
}

} // namespace

// QTest runs each private slot in declaration order. init runs before each test and before each
// data row of a data-driven test.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private:
    // One temporary home for the whole run; both XDG folders and every desktop entry path below
    // are inside it.
    QTemporaryDir m_home;

    QString configHome() const { return m_home.filePath(QStringLiteral("config")); }
    QString dataHome() const { return m_home.filePath(QStringLiteral("data")); }
    // Start at login is judged by this entry's presence below the config home. The file
    // associations are judged by an entry with the same name below the data home.
    QString autostartFile() const {
        return configHome() + QStringLiteral("/autostart/org.quillarium.Quillarium.desktop");
    }
    QString associationFile() const {
        return dataHome() + QStringLiteral("/applications/org.quillarium.Quillarium.desktop");
    }
    QString backupDirectory() const { return dataHome() + QStringLiteral("/Quillarium/backups"); }

    // All four services receive the repository from database.shared(), so the dialog reads and
    // writes the same rows the test inspects. The dialog has no parent and is owned only by the
    // returned pointer.
    static std::unique_ptr<SettingsDialog> makeDialog(TestDatabase& database) {
        auto repository = database.shared();
        return std::make_unique<SettingsDialog>(core::services::DesktopService(repository),
                                                core::services::SecurityService(repository),
                                                core::services::ClipboardService(repository),
                                                core::services::BackupService(repository), nullptr);
    }

    // The family the font box shows for an empty stored family.
    static QString fixedFamily() {
        // The expected family is taken from a font box rather than from the font database, so it
        // passes through the same matching the dialog's own box applies.
        QFontComboBox box;
        box.setCurrentFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        return box.currentFont().family();
    }

private Q_SLOTS:
    void initTestCase() {
        // The environment variables below point into this directory, so it must exist before
        // anything writes there.
        QVERIFY(m_home.isValid());
        // Start at login, file associations and automatic backups all write
        // below these folders; keep them away from the user's own.
        qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
        qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
        // The tests select this family by its exact name in the font boxes.
        QVERIFY2(QFontDatabase::families().contains(QStringLiteral("DejaVu Serif")),
                 "the tests choose the installed font DejaVu Serif");
    }

    // Both folders are wiped and recreated empty, so an entry written by one test or row cannot
    // change what the next one reads.
    void init() {
        QDir(configHome()).removeRecursively();
        QDir(dataHome()).removeRecursively();
        QVERIFY(QDir().mkpath(configHome()) && QDir().mkpath(dataHome()));
    }

    // Checks the dialog's fixed structure: title, modality, width, group order, every check box,
    // spin box ranges, combo box items with their data, wrapped notes and buttons. It then checks
    // that editing alone writes nothing.
    void layoutAndTexts() {
        TestDatabase database;
        QVERIFY(database.open());
        auto dialog = makeDialog(database);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Quillarium Settings"));
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->minimumWidth(), 420);

        QStringList groups;
        for (QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
            groups << group->title();
        }
        // findChildren lists the groups in the order they were created, so this also fixes their
        // order in the dialog.
        QCOMPARE(groups, QStringList({"Desktop", "Editor", "Security", "Clipboard history",
                                      "Backup", "Trash"}));
        for (const QString& name : CheckBoxes) {
            QVERIFY2(findNamed<QCheckBox>(dialog.get(), name) != nullptr, qPrintable(name));
        }

        auto* size = fieldLabeled<QSpinBox>(dialog.get(), QStringLiteral("Size:"));
        QVERIFY(size);
        QCOMPARE(size->minimum(), 8);
        QCOMPARE(size->maximum(), 72);
        QCOMPARE(size->suffix(), QStringLiteral(" pt"));
        auto* interval = fieldLabeled<QSpinBox>(dialog.get(), QStringLiteral("Interval:"));
        QVERIFY(interval);
        QCOMPARE(interval->minimum(), 1);
        QCOMPARE(interval->maximum(), 365);
        QCOMPARE(interval->suffix(), QStringLiteral(" days"));

        // Renders each item as "text=data"; for example, the first auto-lock item becomes
        // "Never=0".
        const auto items = [](QComboBox* box) {
            QStringList texts;
            for (int i = 0; i < box->count(); ++i) {
                texts << QStringLiteral("%1=%2")
                             .arg(box->itemText(i))
                             .arg(box->itemData(i, Qt::UserRole).toInt());
            }
            return texts;
        };
        auto* autoLock =
            fieldLabeled<QComboBox>(dialog.get(), QStringLiteral("Auto-lock after inactivity:"));
        QVERIFY(autoLock);
        QCOMPARE(items(autoLock), QStringList({"Never=0", "1 minute=1", "5 minutes=5",
                                               "15 minutes=15", "30 minutes=30"}));
        auto* retention = fieldLabeled<QComboBox>(dialog.get(), QStringLiteral("Retention:"));
        QVERIFY(retention);
        QCOMPARE(items(retention), QStringList({"Keep 1 day=1", "Keep 7 days=7", "Keep 30 days=30",
                                                "Keep 90 days=90", "Keep forever=0"}));
        QVERIFY(fieldLabeled<QFontComboBox>(dialog.get(), QStringLiteral("Font:")));

        QStringList wrapped;
        // Only word-wrapped labels are collected, so the ordinary form labels do not take part in
        // this comparison.
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->wordWrap()) {
                wrapped << label->text();
            }
        }
        QCOMPARE(
            wrapped,
            QStringList({QStringLiteral("Automatic backups are written under the Quillarium "
                                        "data folder and keep the newest five files."),
                         QStringLiteral("Privacy: Quillarium stores notes, settings, and optional "
                                        "clipboard history only on this computer. There is no "
                                        "telemetry and no network connection is required. Note and "
                                        "clipboard contents are never written to logs.")}));

        QVERIFY(dialogButton(dialog.get(), QDialogButtonBox::Ok));
        QVERIFY(dialogButton(dialog.get(), QDialogButtonBox::Cancel));
        // Nothing is written while the dialog is merely open.
        const QString before = settingsDump(database);
        // The same edits that writeOrderAndFailures shows all being written once OK is applied.
        editEveryControl(dialog.get());
        QCOMPARE(settingsDump(database), before);
        // Start at login is checked by editEveryControl, yet no entry may appear before apply().
        QVERIFY(!QFileInfo::exists(autostartFile()));
    }

    // One row per starting state. The expected states of the check boxes are listed in the order
    // of CheckBoxes, and an empty family stands for the fixed-width system font.
    void showsStoredValues_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("desktopFiles");
        QTest::addColumn<QList<bool>>("checks");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("autoLock");
        QTest::addColumn<QString>("retention");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("lastBackup");

        // With no rows and no entries, this row shows the defaults that every fallback below
        // returns to.
        QTest::newRow("fresh database")
            << QStringList() << false
            << QList<bool>({false, false, true, false, false, false, false, true, true})
            << QString() << 12 << "Never"
            << "Keep 30 days" << 7 << "Last automatic backup: Never";
        // The test runs in a zone 5:30 ahead of UTC (see main).
        QTest::newRow("stored values")
            << QStringList({"close_to_tray=1", "notifications_enabled=0",
                            "editor_font_family=DejaVu Serif", "editor_font_size=20",
                            "auto_lock_minutes=15", "clear_clipboard_on_lock=1",
                            "clipboard_monitoring=1", "clipboard_retention_days=90",
                            "auto_backup_enabled=1", "auto_backup_interval_days=30",
                            "last_auto_backup_at=2024-03-05T22:45:10Z", "lock_on_screen_lock=0",
                            "lock_before_sleep=0"})
            << true << QList<bool>({true, true, false, true, true, true, true, false, false})
            << "DejaVu Serif" << 20 << "15 minutes"
            << "Keep 90 days" << 30 << "Last automatic backup: 2024-03-06 04:15";
        // Ten minutes and 14 days match no item, so both boxes fall back to their defaults. The
        // text "true" does not check the last box, which therefore shows unchecked.
        QTest::newRow("values no item offers")
            << QStringList({"auto_lock_minutes=10", "clipboard_retention_days=14",
                            "lock_before_sleep=true"})
            << false << QList<bool>({false, false, true, false, false, false, false, true, false})
            << QString() << 12 << "Never"
            << "Keep 30 days" << 7 << "Last automatic backup: Never";
        // A retention of 0 selects "Keep forever". A backup time that cannot be parsed reads the
        // same as no backup.
        QTest::newRow("kept forever, unreadable time")
            << QStringList({"clipboard_retention_days=0", "auto_lock_minutes=30",
                            "last_auto_backup_at=yesterday"})
            << false << QList<bool>({false, false, true, false, false, false, false, true, true})
            << QString() << 12 << "30 minutes"
            << "Keep forever" << 7 << "Last automatic backup: Never";
    }
    void showsStoredValues() {
        QFETCH(QStringList, stored);
        QFETCH(bool, desktopFiles);
        QFETCH(QList<bool>, checks);
        QFETCH(QString, family);
        QFETCH(int, size);
        QFETCH(QString, autoLock);
        QFETCH(QString, retention);
        QFETCH(int, interval);
        QFETCH(QString, lastBackup);

        TestDatabase database;
        QVERIFY(database.open());
        // The settings rows and the desktop entries are both written before the dialog exists,
        // because the dialog reads its values when it is built.
        storeSettings(database, stored);
        if (desktopFiles) {
            QVERIFY(writeFile(autostartFile(), "[Desktop Entry]\n"));
            QVERIFY(writeFile(associationFile(), "[Desktop Entry]\n"));
        }
        auto dialog = makeDialog(database);

        // The expected states are indexed in parallel with CheckBoxes.
        for (int i = 0; i < CheckBoxes.size(); ++i) {
            QCOMPARE(findNamed<QCheckBox>(dialog.get(), CheckBoxes[i])->isChecked(), checks[i]);
        }
        QCOMPARE(fieldLabeled<QFontComboBox>(dialog.get(), QStringLiteral("Font:"))
                     ->currentFont()
                     .family(),
                 family.isEmpty() ? fixedFamily() : family);
        QCOMPARE(fieldLabeled<QSpinBox>(dialog.get(), QStringLiteral("Size:"))->value(), size);
        QCOMPARE(
            fieldLabeled<QComboBox>(dialog.get(), QStringLiteral("Auto-lock after inactivity:"))
                ->currentText(),
            autoLock);
        QCOMPARE(fieldLabeled<QComboBox>(dialog.get(), QStringLiteral("Retention:"))->currentText(),
                 retention);
        QCOMPARE(fieldLabeled<QSpinBox>(dialog.get(), QStringLiteral("Interval:"))->value(),
                 interval);
        // Every label starting with the prefix is collected, so the comparison also requires that
        // exactly one such label exists.
        QStringList labels;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Last automatic backup:"))) {
                labels << label->text();
            }
        }
        QCOMPARE(labels, QStringList{lastBackup});
    }

    // OK without changes stores what the controls show: every setting again,
    // values no item offers replaced by the item shown; the file associations
    // are left alone.
    void applyWithoutChanges_data() {
        // The expected dump may contain %1, which the test replaces with the fixed-width family at
        // run time.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("desktopFiles");
        QTest::addColumn<QString>("expected");

        // A fresh database ends up with every key written, trash_retention_days included.
        // last_auto_backup_at appears only when it was stored beforehand.
        QTest::newRow("fresh database")
            << QStringList() << false
            << "auto_backup_enabled=0;auto_backup_interval_days=7;auto_lock_minutes=0;"
               "clear_clipboard_on_lock=0;clipboard_monitoring=0;clipboard_retention_days=30;"
               "close_to_tray=0;editor_font_family=%1;editor_font_size=12;lock_before_sleep=1;"
               "lock_on_screen_lock=1;notifications_enabled=1;"
               "trash_retention_days=0";
        // The values are written back unchanged. The desktop entries created by desktopFiles make
        // start at login and file associations read as checked.
        QTest::newRow("stored values")
            << QStringList({"close_to_tray=1", "notifications_enabled=0",
                            "editor_font_family=DejaVu Serif", "editor_font_size=20",
                            "auto_lock_minutes=15", "clear_clipboard_on_lock=1",
                            "clipboard_monitoring=1", "clipboard_retention_days=90",
                            "auto_backup_enabled=1", "auto_backup_interval_days=30",
                            "last_auto_backup_at=2024-03-05T22:45:10Z", "lock_on_screen_lock=0",
                            "lock_before_sleep=0"})
            << true
            << "auto_backup_enabled=1;auto_backup_interval_days=30;auto_lock_minutes=15;"
               "clear_clipboard_on_lock=1;clipboard_monitoring=1;clipboard_retention_days=90;"
               "close_to_tray=1;editor_font_family=DejaVu Serif;editor_font_size=20;"
               "last_auto_backup_at=2024-03-05T22:45:10Z;lock_before_sleep=0;lock_on_screen_lock=0;"
               "notifications_enabled=0;trash_retention_days=0";
        // Values that are out of range or not offered are replaced by the defaults, not clamped: a
        // font size of 0 becomes 12, not the minimum of 8, and an interval of -2 becomes 7. The
        // result equals the fresh-database dump.
        QTest::newRow("values no item offers")
            << QStringList({"auto_lock_minutes=10", "clipboard_retention_days=14",
                            "editor_font_size=0", "auto_backup_interval_days=-2"})
            << false
            << "auto_backup_enabled=0;auto_backup_interval_days=7;auto_lock_minutes=0;"
               "clear_clipboard_on_lock=0;clipboard_monitoring=0;clipboard_retention_days=30;"
               "close_to_tray=0;editor_font_family=%1;editor_font_size=12;lock_before_sleep=1;"
               "lock_on_screen_lock=1;notifications_enabled=1;"
               "trash_retention_days=0";
    }
    void applyWithoutChanges() {
        QFETCH(QStringList, stored);
        QFETCH(bool, desktopFiles);
        QFETCH(QString, expected);

        TestDatabase database;
        QVERIFY(database.open());
        storeSettings(database, stored);
        // An association entry that is not ours to rewrite: it must stay as it is.
        const QByteArray association = "[Desktop Entry]\nName=left alone\n";
        if (desktopFiles) {
            QVERIFY(writeFile(autostartFile(), "stale"));
            QVERIFY(writeFile(associationFile(), association));
        }
        auto dialog = makeDialog(database);
        // Given a value in advance, so that a failing apply() that leaves the error unset still
        // prints something recognisable.
        QString error = QStringLiteral("untouched");
        QVERIFY2(dialog->apply(&error), qPrintable(error));
        // Must happen after apply() and within the test run, because fixedFamily needs the
        // application's font setup.
        expected.replace(QStringLiteral("%1"), fixedFamily());
        QCOMPARE(settingsDump(database), expected);
        if (desktopFiles) {
            // Start at login is written again even though it did not change.
            QVERIFY(readFile(autostartFile()).startsWith("[Desktop Entry]\n"));
            QCOMPARE(readFile(associationFile()), association);
        } else {
            QVERIFY(!QFileInfo::exists(autostartFile()));
            QVERIFY(!QFileInfo::exists(associationFile()));
        }
    }

    // The writes happen in a fixed order and stop at the first failure: what
    // came before stays written, the failing write and everything after it
    // keep their old values, and apply() reports the failing write's message.
    void writeOrderAndFailures_data() {
        // failingStep indexes the steps table in writeOrderAndFailures; 14 equals its size and
        // means that nothing is made to fail.
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<QString>("message");
        // A refused write is reported as the step's context, a colon, the trigger message and the
        // text that follows it from the database error.
        const auto refused = [](const char* context) {
            return QStringLiteral("%1: %2 Unable to fetch row")
                .arg(QLatin1String(context), Refusal);
        };
        QTest::newRow("start at login") << 0 << "Could not update the startup registry entry.";
        QTest::newRow("close to tray") << 1 << refused("Close to tray setting failed");
        QTest::newRow("notifications") << 2 << refused("Notifications setting failed");
        QTest::newRow("font family") << 3 << refused("Editor font setting failed");
        QTest::newRow("font size") << 4 << refused("Editor font size setting failed");
        QTest::newRow("file associations") << 5 << "Could not register file associations.";
        QTest::newRow("auto-lock") << 6 << refused("Auto-lock setting failed");
        QTest::newRow("clear clipboard on lock")
            << 7 << refused("Clear clipboard on lock setting failed");
        QTest::newRow("lock on screen lock") << 8 << refused("Lock on screen lock setting failed");
        QTest::newRow("lock before sleep") << 9 << refused("Lock before sleep setting failed");
        QTest::newRow("monitoring") << 10 << refused("Clipboard monitoring setting failed");
        QTest::newRow("retention") << 11 << refused("Clipboard retention setting failed");
        QTest::newRow("auto-backup") << 12 << refused("Auto-backup setting failed");
        QTest::newRow("interval") << 13 << refused("Auto-backup interval setting failed");
        QTest::newRow("no failure") << 14 << QString();
    }
    void writeOrderAndFailures() {
        QFETCH(int, failingStep);
        QFETCH(QString, message);

        // One entry per write in the order the dialog performs it. before is the state of a fresh
        // database, and after is the state that editEveryControl leads to.
        struct Step {
            QString key; // empty: a desktop file instead of a settings row
            QString before;
            QString after;
        };
        // Stands for a key without a row, so a missing row and a stored value can be compared as
        // strings.
        const QString absent = QStringLiteral("<absent>");
        // clipboard_monitoring and clipboard_retention_days already have rows in a fresh database,
        // which is why their before values are not absent.
        const QList<Step> steps = {
            {QString(), QStringLiteral("no"), QStringLiteral("yes")}, // start at login
            {QStringLiteral("close_to_tray"), absent, QStringLiteral("1")},
            {QStringLiteral("notifications_enabled"), absent, QStringLiteral("0")},
            {QStringLiteral("editor_font_family"), absent, QStringLiteral("DejaVu Serif")},
            {QStringLiteral("editor_font_size"), absent, QStringLiteral("20")},
            {QString(), QStringLiteral("no"), QStringLiteral("yes")}, // file associations
            {QStringLiteral("auto_lock_minutes"), absent, QStringLiteral("5")},
            {QStringLiteral("clear_clipboard_on_lock"), absent, QStringLiteral("1")},
            {QStringLiteral("lock_on_screen_lock"), absent, QStringLiteral("0")},
            {QStringLiteral("lock_before_sleep"), absent, QStringLiteral("0")},
            {QStringLiteral("clipboard_monitoring"), QStringLiteral("0"), QStringLiteral("1")},
            {QStringLiteral("clipboard_retention_days"), QStringLiteral("30"),
             QStringLiteral("90")},
            {QStringLiteral("auto_backup_enabled"), absent, QStringLiteral("1")},
            {QStringLiteral("auto_backup_interval_days"), absent, QStringLiteral("3")},
        };

        TestDatabase database;
        QVERIFY(database.open());
        if (failingStep == 0) {
            // A folder where the autostart entry belongs cannot be written.
            QVERIFY(QDir().mkpath(autostartFile()));
        } else if (failingStep == 5) {
            // A plain file where the applications folder belongs makes it impossible to create
            // that folder.
            QVERIFY(writeFile(dataHome() + QStringLiteral("/applications"), "not a folder"));
        } else if (failingStep < steps.size()) {
            refuseWritesOf(database, steps[failingStep].key);
        }

        auto dialog = makeDialog(database);
        editEveryControl(dialog.get());
        QString error;
        // apply() returns true only in the row where no step fails.
        QCOMPARE(dialog->apply(&error), failingStep == steps.size());
        QCOMPARE(error, message);

        // Desktop steps 0 and 5 are read as yes or no from the entry files; every other step is
        // read as the key's value, or as the absent marker.
        const auto stateOf = [&](int index) {
            if (index == 0) {
                return QFileInfo(autostartFile()).isFile() ? QStringLiteral("yes")
                                                           : QStringLiteral("no");
            }
            if (index == 5) {
                return QFileInfo(associationFile()).isFile() ? QStringLiteral("yes")
                                                             : QStringLiteral("no");
            }
            const QVariant value = database.scalar(
                QStringLiteral("SELECT coalesce((SELECT value FROM settings WHERE key = ?), ?)"),
                {steps[index].key, absent});
            return value.toString();
        };
        for (int i = 0; i < steps.size(); ++i) {
            // With failingStep 3, steps 0 to 2 show their after values (entry present,
            // close_to_tray 1, notifications_enabled 0), while step 3 onward keep their before
            // values.
            QCOMPARE(stateOf(i), i < failingStep ? steps[i].after : steps[i].before);
        }
    }

    // Unchecking the association box removes the entry; a box left as it was
    // writes nothing even when the entry changed behind the dialog's back.
    void fileAssociationsFollowTheBox() {
        TestDatabase database;
        QVERIFY(database.open());
        // The entry exists before the dialog is built, so the association box starts checked.
        QVERIFY(writeFile(associationFile(), "[Desktop Entry]\n"));
        auto dialog = makeDialog(database);
        auto* box = findNamed<QCheckBox>(dialog.get(), CheckBoxes[3]);
        QVERIFY(box->isChecked());
        box->setChecked(false);
        // A null error pointer is accepted here.
        QVERIFY(dialog->apply(nullptr));
        QVERIFY(!QFileInfo::exists(associationFile()));

        // Registered elsewhere while a dialog showed the box unchecked and
        // stays unchecked: the box now differs, so the entry is removed.
        auto second = makeDialog(database);
        QVERIFY(writeFile(associationFile(), "[Desktop Entry]\n"));
        QVERIFY(second->apply(nullptr));
        QVERIFY(!QFileInfo::exists(associationFile()));
    }

    // The window: OK without changes saves, reports it and runs the backup
    // check; the association entry is not rewritten.
    void windowSavesAndReports() {
        // The window and its database come from the fixture; fixture.database() is the same
        // database that is queried below.
        WindowFixture fixture;
        QVERIFY(fixture.create());
        const QByteArray association = "[Desktop Entry]\nName=left alone\n";
        QVERIFY(writeFile(associationFile(), association));

        // The answer is scheduled before showSettings, because the dialog is answered from within
        // the call that shows it.
        const auto answered = answerNext<SettingsDialog>(
            [](SettingsDialog* dialog) { dialogButton(dialog, QDialogButtonBox::Ok)->click(); });
        fixture.window().showSettings();
        // By the time showSettings returns, the dialog has been found and OK has been clicked.
        QVERIFY(*answered);
        QCOMPARE(windowStatusLabel(&fixture.window())->text(), QStringLiteral("Settings saved"));
        QCOMPARE(fixture.window().statusBar()->currentMessage(), QStringLiteral("Settings saved"));
        QCOMPARE(readFile(associationFile()), association);
        // A fresh database has no notifications_enabled row, so a value of 1 proves that the full
        // set of writes took place.
        QCOMPARE(fixture.database().scalar(QStringLiteral(
                     "SELECT value FROM settings WHERE key = 'notifications_enabled'")),
                 QVariant(QStringLiteral("1")));
        // Automatic backup is off in a fresh database, so the backup check creates no folder.
        QVERIFY(!QFileInfo::exists(backupDirectory()));
    }

    void windowCancelWritesNothing() {
        WindowFixture fixture;
        QVERIFY(fixture.create());
        // The label text, the status bar message and the settings are all captured before the
        // dialog opens, so that Cancel can be shown to change none of them.
        const QString before = settingsDump(fixture.database());
        const QString label = windowStatusLabel(&fixture.window())->text();
        const QString bar = fixture.window().statusBar()->currentMessage();

        QAction* settings = menuAction(fixture.window(), QStringLiteral("&Settings…"));
        QVERIFY2(settings, "the Settings menu entry");
        // Every control is edited before cancelling, so that anything written on cancel would show
        // up in the comparisons below.
        const auto answered = answerNext<SettingsDialog>([](SettingsDialog* dialog) {
            editEveryControl(dialog);
            dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        });
        settings->trigger();
        QVERIFY(*answered);
        // Lets pending events run before the comparisons, so that a deferred write or status
        // change would be caught.
        processEvents();
        QCOMPARE(settingsDump(fixture.database()), before);
        QVERIFY(!QFileInfo::exists(autostartFile()));
        QVERIFY(!QFileInfo::exists(associationFile()));
        QCOMPARE(windowStatusLabel(&fixture.window())->text(), label);
        QCOMPARE(fixture.window().statusBar()->currentMessage(), bar);
    }

    // A write that fails part-way: the message in the status bar and in a
    // warning box, the earlier writes kept, and the window's controls left as
    // they were (the menu still shows start at login off).
    void windowReportsFailure() {
        WindowFixture fixture;
        QVERIFY(fixture.create());
        // close_to_tray is step 1, so only the start at login entry (step 0) is written before the
        // failure.
        refuseWritesOf(fixture.database(), QStringLiteral("close_to_tray"));
        const QString label = windowStatusLabel(&fixture.window())->text();
        QAction* startAtLogin = menuAction(fixture.window(), QStringLiteral("Start at Login"));
        QVERIFY2(startAtLogin, "the Start at Login menu entry");
        QVERIFY(!startAtLogin->isChecked());

        QString title;
        QString text;
        std::shared_ptr<bool> warned;
        // The warning box opens while the OK click is still being handled, so its answer has to be
        // scheduled inside the dialog's answer and before the click. The references stay valid
        // because both answers run before showSettings returns.
        const auto answered = answerNext<SettingsDialog>([&](SettingsDialog* dialog) {
            editEveryControl(dialog);
            warned = answerNext<QMessageBox>([&](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                box->accept();
            });
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
        });
        fixture.window().showSettings();
        QVERIFY(*answered);
        // warned stays null if the dialog was never answered, hence the check before it is
        // dereferenced.
        QVERIFY(warned && *warned);

        const QString error =
            QStringLiteral("Close to tray setting failed: %1 Unable to fetch row").arg(Refusal);
        QCOMPARE(title, QStringLiteral("Settings save failed"));
        QCOMPARE(text, error);
        QCOMPARE(fixture.window().statusBar()->currentMessage(),
                 QStringLiteral("Settings save failed: %1").arg(error));
        QCOMPARE(windowStatusLabel(&fixture.window())->text(), label);
        // The entry written before the failure is kept, while the menu action below still shows
        // start at login off.
        QVERIFY(QFileInfo(autostartFile()).isFile());
        QVERIFY(!startAtLogin->isChecked());
        // The trigger aborted the insert, so no close_to_tray row exists at all.
        QCOMPARE(fixture.database().scalar(
                     QStringLiteral("SELECT count(*) FROM settings WHERE key = 'close_to_tray'")),
                 QVariant(0));
    }

    // After OK the window brings its own controls in line with what was
    // stored, takes the new font at once, restarts the inactivity timer, and
    // serves a backup schedule that is now due right away.
    void windowAppliesNewSettings() {
        WindowFixture fixture;
        QVERIFY(fixture.create());
        // A lock password is set before the dialog opens, and auto-lock is then given its shortest
        // interval.
        QVERIFY(fixture.security().setLockPassword(QStringLiteral("secret"), nullptr));
        const auto answered = answerNext<SettingsDialog>([](SettingsDialog* dialog) {
            auto* font = fieldLabeled<QFontComboBox>(dialog, QStringLiteral("Font:"));
            font->setCurrentIndex(font->findText(QStringLiteral("DejaVu Serif")));
            fieldLabeled<QSpinBox>(dialog, QStringLiteral("Size:"))->setValue(20);
            findNamed<QCheckBox>(dialog, QStringLiteral("Close to tray instead of quitting"))
                ->setChecked(true);
            findNamed<QCheckBox>(dialog, QStringLiteral("Monitor the system clipboard"))
                ->setChecked(true);
            auto* autoLock =
                fieldLabeled<QComboBox>(dialog, QStringLiteral("Auto-lock after inactivity:"));
            // One minute is expected to show up as a running window timer of 60000 ms.
            autoLock->setCurrentIndex(autoLock->findText(QStringLiteral("1 minute")));
            findNamed<QCheckBox>(dialog, QStringLiteral("Automatic periodic backup"))
                ->setChecked(true);
            // With a one-day interval and no previous backup, a backup is due as soon as the
            // settings are applied.
            fieldLabeled<QSpinBox>(dialog, QStringLiteral("Interval:"))->setValue(1);
            dialogButton(dialog, QDialogButtonBox::Ok)->click();
        });
        fixture.window().showSettings();
        QVERIFY(*answered);

        MainWindow& window = fixture.window();
        QVERIFY(menuAction(window, QStringLiteral("Close to Tray"))->isChecked());
        QVERIFY(findNamed<QCheckBox>(&window, QStringLiteral("Monitor clipboard"))->isChecked());
        QCOMPARE(findNamed<QComboBox>(&window, QStringLiteral("Auto-lock interval"))->currentText(),
                 QStringLiteral("Auto-lock: 1 min"));
        auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
        QVERIFY(editor);
        QCOMPARE(editor->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(editor->font().pointSize(), 20);
        bool lockTimerRunning = false;
        // Any active timer with a 60000 ms interval counts, since the inactivity timer is not
        // looked up by name.
        for (QTimer* timer : window.findChildren<QTimer*>()) {
            lockTimerRunning |= timer->isActive() && timer->interval() == 60000;
        }
        QVERIFY(lockTimerRunning);

        QCOMPARE(windowStatusLabel(&window)->text(), QStringLiteral("Settings saved"));
        // The status label keeps "Settings saved", while the status bar shows the later backup
        // message.
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Automatic backup created"));
        // Exactly one backup file matching the pattern must exist, proving that one backup ran.
        QCOMPARE(QDir(backupDirectory())
                     .entryList({QStringLiteral("quillarium-auto-*.db")}, QDir::Files)
                     .size(),
                 1);
    }

    void windowLockedOpensNothing() {
        WindowFixture fixture;
        // The database is opened and a password is set before the window is created, so the window
        // is built with a lock password already in place.
        QVERIFY(fixture.database().open());
        QVERIFY(fixture.security().setLockPassword(QStringLiteral("secret"), nullptr));
        QVERIFY(fixture.create());
        const QString before = settingsDump(fixture.database());
        // Any dialog is matched and rejected within 300 ms. processEvents then runs for 400 ms,
        // longer than that timeout, so that polling has ended by the time the flag is read.
        const auto answered = answerNext<QDialog>([](QDialog* dialog) { dialog->reject(); }, 300);
        fixture.window().showSettings();
        processEvents(400);
        // A false flag means that no modal dialog of any kind appeared, not even a password
        // prompt.
        QVERIFY(!*answered);
        QCOMPARE(settingsDump(fixture.database()), before);
    }
};

int main(int argc, char** argv) {
    // A zone ahead of UTC by a non-whole hour, so that the last backup time
    // shows whether it is converted to local time.
    qputenv("TZ", "IST-5:30");
    // TZ is set before the application is created, so the local time the dialog shows uses the
    // zone from the line above. In POSIX notation "IST-5:30" means 5:30 ahead of UTC.
    QApplication app(argc, argv);
    SettingsDialogTest test;
    // Records the source path for QFINDTESTDATA, after which qExec runs every private slot of the
    // test object.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_dialog.moc"
