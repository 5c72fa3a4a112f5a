/*
 * Tests the credentials dialog against a real Secret Service, driving it the way a user would and
 * then checking both what it shows and the bytes written to the vault entry. initTestCase runs the
 * whole suite again in a sandboxed fresh keyring and skips the outer run, and init deletes the
 * vault entry so each test starts with no vault. DialogView finds the dialog's widgets again on
 * every call and types or clicks into them. Modal boxes block the test inside exec, so answerNext
 * and answerBox must be armed before the action that opens one. A polling timer then answers the
 * box from inside that modal loop.
 */
#include "platform/SecretServiceSandbox.h"
#include "platform/SecureStore.h"
#include "support/WindowFixture.h"
#include "ui/dialogs/CredentialDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace quillarium;
using namespace quillarium::platform;
using namespace quillarium::tests;
using quillarium::core::services::CredentialService;
using quillarium::ui::dialogs::CredentialDialog;

namespace {

// Expected wording both in the status label and in the message box whenever the vault bytes cannot
// be parsed.
const QString Corrupted = QStringLiteral("Credential vault data is corrupted.");
// Expected in the information label and in the Save failure box when the process has no session
// bus.
const QString Unavailable =
    QStringLiteral("Secure credential store is not available on this platform.");

// The vault entry's bytes; "<missing>" or "<unreadable>" when there are none.
QByteArray rawVault() {
    QByteArray data;
    // The sentinels let a single QCOMPARE tell an absent entry, a failed read and real contents
    // apart. Because init removes the entry, tests that expect nothing written compare against
    // "<missing>".
    switch (secureStoreReadEntry(CredentialService::VaultKey, &data, nullptr)) {
    case SecureStoreReadStatus::Found:
        return data;
    case SecureStoreReadStatus::NotFound:
        return "<missing>";
    case SecureStoreReadStatus::Failed:
        // Failed falls through to the return after the switch, so every status yields a value.
        break;
    }
    return "<unreadable>";
}

// Runs `answer` on the next modal widget of type T once it is shown; the flag
// tells whether that happened within `timeoutMs`.
template <typename T>
std::shared_ptr<bool> answerNext(std::function<void(T*)> answer, int timeoutMs = 5000) {
    // A shared flag rather than a bool, so the value can still be read after this function
    // returns. The lambda copies the pointer by value ([=]), which keeps the flag alive for as
    // long as the timer runs.
    auto answered = std::make_shared<bool>(false);
    // Both timers are heap objects without parents because they must outlive this call; the lambda
    // frees them on either exit path. poll uses deleteLater because it is still inside its own
    // timeout signal.
    auto* poll = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        // Checked on every 10 ms tick. qobject_cast yields null for a modal of another type, so an
        // unrelated dialog simply keeps the polling going.
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping first means no further tick fires while answer runs, even if answer
            // re-enters the event loop. This keeps the answer to a single run.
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
    // The first check happens only once an event loop runs: the dialog's own exec, QTest's event
    // processing, or processEvents.
    poll->start(10);
    return answered;
}

// What a message box showed, and the button that closed it.
struct Shown {
    QString title;
    QString text;
};
std::shared_ptr<bool> answerBox(Shown& shown, QMessageBox::StandardButton button,
                                int timeoutMs = 5000) {
    // shown is captured by reference, so the caller's Shown must outlive the box. Every test
    // declares it in the enclosing scope for this reason.
    return answerNext<QMessageBox>(
        [&shown, button](QMessageBox* box) {
            shown.title = box->windowTitle();
            shown.text = box->text();
            box->button(button)->click();
        },
        timeoutMs);
}

// The dialog as a user sees it.
class DialogView {
public:
    explicit DialogView(CredentialDialog& dialog)
        : m_dialog(dialog) {}

    QListWidget* list() {
        return findNamed<QListWidget>(&m_dialog, QStringLiteral("Saved credential names"));
    }
    QLineEdit* name() { return findNamed<QLineEdit>(&m_dialog, QStringLiteral("Credential name")); }
    QLineEdit* username() { return findNamed<QLineEdit>(&m_dialog, QStringLiteral("Username")); }
    QLineEdit* value() { return findNamed<QLineEdit>(&m_dialog, QStringLiteral("Secret value")); }
    // The information label and the status label are the two word-wrapped ones.
    QLabel* wrappedLabel(int index) {
        QList<QLabel*> labels;
        for (QLabel* label : m_dialog.findChildren<QLabel*>()) {
            if (label->wordWrap()) {
                labels << label;
            }
        }
        return labels.value(index);
    }
    QString information() { return wrappedLabel(0)->text(); }
    QString status() { return wrappedLabel(1)->text(); }

    // Returns rows in display order, so tests comparing against these lists also check how the
    // dialog orders names.
    QStringList names() {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i) {
            texts << list()->item(i)->text();
        }
        return texts;
    }
    QString current() {
        return list()->currentItem() != nullptr ? list()->currentItem()->text() : QString();
    }
    QStringList fields() { return {name()->text(), username()->text(), value()->text()}; }

    // Clearing and then sending key clicks delivers text as real typing. Any edit-driven signals
    // therefore fire exactly as they would for a user.
    void fill(const QString& nameText, const QString& usernameText, const QString& valueText) {
        name()->clear();
        username()->clear();
        value()->clear();
        QTest::keyClicks(name(), nameText);
        QTest::keyClicks(username(), usernameText);
        QTest::keyClicks(value(), valueText);
    }
    // Clicks the centre of the item on the viewport, so selection goes through the mouse path
    // rather than setCurrentItem. A failed QVERIFY2 returns only from this helper, but the failure
    // is still recorded.
    void click(const QString& itemText) {
        const QList<QListWidgetItem*> items = list()->findItems(itemText, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable(itemText));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(items.first()).center());
    }
    // Returns false when clickButton finds no button with that text; callers wrap it in QVERIFY.
    bool press(const QString& button) { return clickButton(&m_dialog, button); }

private:
    CredentialDialog& m_dialog;
};

// Writes through its own service before the dialog is constructed, so the dialog's first listing
// already contains the entry.
void storeCredential(const QString& name, const QString& username, const QString& value) {
    CredentialService service;
    QString error;
    QVERIFY2(service.store(name, username, value, &error), qPrintable(error));
}

} // namespace

// Runs against a real Secret Service in a keyring private to this program
// (see SecretServiceSandbox.h): every test rewrites the one vault entry.
class CredentialDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // An empty role marks the outer process. It reruns the suite under role "dialog" in a
        // fresh keyring, and the QSKIP here skips every test in the outer process, so none of them
        // touches a keyring outside the sandbox.
        if (sandboxRole().isEmpty()) {
            const QString failure = runInSandbox(Sandbox::FreshKeyring, QStringLiteral("dialog"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QSKIP("The tests ran above, in a keyring of their own.");
        }
    }

    void init() {
        // Only the "dialog" role clears the vault; the "no-store" run has no session bus, so a
        // removal there cannot succeed.
        if (sandboxRole() == QStringLiteral("dialog")) {
            QVERIFY(secureStoreRemove(CredentialService::VaultKey));
        }
    }

    // The value goes to the clipboard marked as a secret, the window's own
    // history skips it, and it is cleared after the (shortened) delay.
    void copyValueMarksAndClears() {
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        QString error;
        QVERIFY(fixture.clipboard().setMonitoringEnabled(true, &error));
        QVERIFY(fixture.create());
        // The window is passed as parent, so the copy goes through the window whose clipboard
        // monitoring was just enabled.
        CredentialDialog dialog(CredentialService{}, &fixture.window(), 200);
        DialogView view(dialog);
        QVERIFY(view.value()->echoMode() == QLineEdit::Password);
        QVERIFY(clickButton(&dialog, QStringLiteral("Show")));
        QVERIFY(view.value()->echoMode() == QLineEdit::Normal);
        view.value()->setText(QStringLiteral("hunter2-secret"));
        QVERIFY(view.press(QStringLiteral("Copy Value")));
        QCOMPARE(view.status(), QStringLiteral("Copied; the clipboard will be cleared in 1 s"));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr);
        QCOMPARE(data->text(), QStringLiteral("hunter2-secret"));
        // The KDE password-manager hint tells clipboard history tools to skip this content.
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        // Gives the window's clipboard monitor a moment to react before its history is checked for
        // emptiness. QTRY_COMPARE then polls until the timed clear has run.
        processEvents(20);
        QVERIFY(fixture.clipboard().entries(&error).empty());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void layoutAndTexts() {
        // No show and no stored credentials are needed here; init left the vault missing, so the
        // list starts empty.
        CredentialDialog dialog(CredentialService{});
        DialogView view(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Credentials"));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.minimumSize(), QSize(520, 360));
        QCOMPARE(view.information(),
                 QStringLiteral("Credentials are stored in the OS secure store (the Secret Service "
                                "(desktop keyring)) under Quillarium/ and never written to the "
                                "database or logs."));
        QCOMPARE(view.status(), QString());
        QVERIFY(view.list());
        QCOMPARE(view.list()->minimumWidth(), 160);
        QCOMPARE(view.names(), QStringList());

        // Each row pairs a label text with its field and placeholder. The label is read through
        // labelForField, so it must sit in the same QFormLayout as the field.
        const QList<std::tuple<QString, QLineEdit*, QString>> rows = {
            {QStringLiteral("Name:"), view.name(), QStringLiteral("e.g. wordpress-db")},
            {QStringLiteral("Username:"), view.username(), QStringLiteral("e.g. root")},
            {QStringLiteral("Value:"), view.value(), QStringLiteral("Password or secret value")},
        };
        for (const auto& [label, field, placeholder] : rows) {
            QVERIFY2(field, qPrintable(label));
            QCOMPARE(field->placeholderText(), placeholder);
            auto* form = field->parentWidget()->findChild<QFormLayout*>();
            QVERIFY(form);
            QCOMPARE(qobject_cast<QLabel*>(form->labelForField(field))->text(), label);
        }
        QCOMPARE(view.name()->echoMode(), QLineEdit::Normal);
        QCOMPARE(view.username()->echoMode(), QLineEdit::Normal);
        QCOMPARE(view.value()->echoMode(), QLineEdit::Password);

        QVERIFY(findNamed<QPushButton>(&dialog, QStringLiteral("Save")));
        QVERIFY(findNamed<QPushButton>(&dialog, QStringLiteral("Delete")));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Close);
        dialog.show();
        // Close maps to reject, so the result is Rejected and the dialog hides.
        buttons->button(QDialogButtonBox::Close)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    // Saving lists the trimmed name and makes it current without reloading the
    // fields; saving again under that name replaces the credential unasked.
    void saveListsAndSelects() {
        // Stored first so the test can show the new name joining an existing list, not replacing
        // it.
        storeCredential(QStringLiteral("Alpha"), QString(), QStringLiteral("a"));
        CredentialDialog dialog(CredentialService{});
        dialog.show();
        DialogView view(dialog);
        QCOMPARE(view.names(), QStringList{QStringLiteral("Alpha")});

        Shown shown;
        // Any box that appears within 300 ms gets Ok; the check at the end asserts that none
        // appeared.
        const auto boxShown = answerBox(shown, QMessageBox::Ok, 300);
        // The name's surrounding blanks are trimmed for the list and the vault key, while the
        // value keeps its trailing blank. The fields themselves are not rewritten afterwards.
        view.fill(QStringLiteral("  mail  "), QString(), QStringLiteral("s3cret "));
        QVERIFY(view.press(QStringLiteral("Save")));
        QCOMPARE(view.status(), QStringLiteral("Saved 'mail' to the secure store"));
        QCOMPARE(view.names(), QStringList({QStringLiteral("Alpha"), QStringLiteral("mail")}));
        QCOMPARE(view.current(), QStringLiteral("mail"));
        QCOMPARE(view.fields(), QStringList({"  mail  ", "", "s3cret "}));
        QCOMPARE(rawVault(),
                 QByteArray(R"({"Alpha":{"p":"a","u":""},"mail":{"p":"s3cret ","u":""}})"));

        // Saving under an existing name overwrites the entry in place; the list does not grow and
        // no confirmation is asked.
        view.fill(QStringLiteral("mail"), QStringLiteral("ann"), QStringLiteral("new"));
        QVERIFY(view.press(QStringLiteral("Save")));
        QCOMPARE(view.status(), QStringLiteral("Saved 'mail' to the secure store"));
        QCOMPARE(view.names(), QStringList({QStringLiteral("Alpha"), QStringLiteral("mail")}));
        QCOMPARE(rawVault(),
                 QByteArray(R"({"Alpha":{"p":"a","u":""},"mail":{"p":"new","u":"ann"}})"));
        // Waiting past the 300 ms timeout ensures the poller has either answered or expired before
        // the flag is read.
        processEvents(400);
        QVERIFY(!*boxShown);
    }

    // The name is trimmed before the emptiness check but the value is not. So "   " is refused as
    // a name and accepted, unchanged, as a value.
    void saveRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("vault");
        QTest::newRow("empty name") << ""
                                    << "x"
                                    << "Credential name is required." << QByteArray("<missing>");
        QTest::newRow("blank name") << "   "
                                    << "x"
                                    << "Credential name is required." << QByteArray("<missing>");
        QTest::newRow("empty value") << "mail"
                                     << ""
                                     << "Credential value is required." << QByteArray("<missing>");
        QTest::newRow("value of blanks")
            << "pin"
            << "   "
            << "Saved 'pin' to the secure store" << QByteArray(R"({"pin":{"p":"   ","u":"u"}})");
    }
    void saveRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, status);
        QFETCH(QByteArray, vault);
        CredentialDialog dialog(CredentialService{});
        dialog.show();
        DialogView view(dialog);
        Shown shown;
        const auto boxShown = answerBox(shown, QMessageBox::Ok, 300);
        // The username is fixed at "u", which is why the accepted row's vault shows "u":"u".
        view.fill(name, QStringLiteral("u"), value);
        QVERIFY(view.press(QStringLiteral("Save")));
        QCOMPARE(view.status(), status);
        QCOMPARE(rawVault(), vault);
        processEvents(400);
        QVERIFY(!*boxShown);
    }

    // Selecting a name loads all three fields, the secret masked; selecting
    // the item that is already current does not load it again.
    void selectingLoads() {
        storeCredential(QStringLiteral("mail"), QStringLiteral("bob"), QStringLiteral("hunter2"));
        storeCredential(QStringLiteral("bank"), QStringLiteral("ann"), QStringLiteral("pin ✓"));
        CredentialDialog dialog(CredentialService{});
        dialog.show();
        DialogView view(dialog);
        // mail was stored before bank yet appears second, so the list is sorted rather than kept
        // in insertion order.
        QCOMPARE(view.names(), QStringList({QStringLiteral("bank"), QStringLiteral("mail")}));
        QCOMPARE(view.current(), QString());
        QCOMPARE(view.fields(), QStringList({"", "", ""}));

        view.click(QStringLiteral("mail"));
        QCOMPARE(view.fields(), QStringList({"mail", "bob", "hunter2"}));
        QCOMPARE(view.status(), QStringLiteral("Loaded 'mail'"));
        QCOMPARE(view.value()->echoMode(), QLineEdit::Password);
        QVERIFY(!view.value()->displayText().contains(QStringLiteral("hunter2")));

        // Clicking the already-current item triggers no reload, so the hand edit to the username
        // survives.
        view.username()->setText(QStringLiteral("edited"));
        view.click(QStringLiteral("mail"));
        QCOMPARE(view.fields(), QStringList({"mail", "edited", "hunter2"}));

        view.click(QStringLiteral("bank"));
        QCOMPARE(view.fields(), QStringList({"bank", "ann", "pin ✓"}));
        QCOMPARE(view.status(), QStringLiteral("Loaded 'bank'"));
    }

    // A name that cannot be loaded reports why and leaves the fields alone.
    void selectingUnloadable() {
        // Written raw so that one entry can hold an empty secret, which storeCredential would
        // refuse.
        QVERIFY(secureStoreWrite(CredentialService::VaultKey,
                                 R"({"empty":{"u":"ann","p":""},"gone":{"u":"","p":"x"}})",
                                 nullptr));
        CredentialDialog dialog(CredentialService{});
        dialog.show();
        DialogView view(dialog);
        view.fill(QStringLiteral("typed"), QStringLiteral("by"), QStringLiteral("hand"));

        view.click(QStringLiteral("empty"));
        QCOMPARE(view.status(), QStringLiteral("Credential 'empty' is empty."));
        QCOMPARE(view.fields(), QStringList({"typed", "by", "hand"}));

        // Removed after the dialog has listed it, so the list still offers a name the vault no
        // longer holds.
        CredentialService().remove(QStringLiteral("gone"), nullptr);
        view.click(QStringLiteral("gone"));
        QCOMPARE(view.status(), QStringLiteral("Credential 'gone' was not found."));
        QCOMPARE(view.fields(), QStringList({"typed", "by", "hand"}));
    }

    void deleting() {
        storeCredential(QStringLiteral("mail"), QStringLiteral("bob"), QStringLiteral("hunter2"));
        storeCredential(QStringLiteral("bank"), QStringLiteral("ann"), QStringLiteral("pin"));
        CredentialDialog dialog(CredentialService{});
        dialog.show();
        DialogView view(dialog);
        // Snapshot used to prove that a declined deletion leaves the vault bytes untouched.
        const QByteArray before = rawVault();

        // Nothing selected: said so, nothing asked.
        Shown shown;
        // With nothing selected, a No answer within 300 ms would mean a confirmation was wrongly
        // asked.
        auto asked = answerBox(shown, QMessageBox::No, 300);
        QVERIFY(view.press(QStringLiteral("Delete")));
        QCOMPARE(view.status(), QStringLiteral("Select a credential to delete."));
        processEvents(400);
        QVERIFY(!*asked);

        view.click(QStringLiteral("mail"));
        // Default timeout: the confirmation is modal, so press returns only after the poller has
        // answered No inside its loop.
        asked = answerBox(shown, QMessageBox::No);
        QVERIFY(view.press(QStringLiteral("Delete")));
        QVERIFY(*asked);
        QCOMPARE(shown.title, QStringLiteral("Delete Credential"));
        QCOMPARE(shown.text, QStringLiteral("Delete credential 'mail' from the secure store?"));
        QCOMPARE(rawVault(), before);
        QCOMPARE(view.names(), QStringList({QStringLiteral("bank"), QStringLiteral("mail")}));
        QCOMPARE(view.current(), QStringLiteral("mail"));
        QCOMPARE(view.fields(), QStringList({"mail", "bob", "hunter2"}));
        QCOMPARE(view.status(), QStringLiteral("Loaded 'mail'"));

        // On Yes the entry is removed, the fields are cleared and the list loses both the item and
        // the selection.
        asked = answerBox(shown, QMessageBox::Yes);
        QVERIFY(view.press(QStringLiteral("Delete")));
        QVERIFY(*asked);
        QCOMPARE(view.status(), QStringLiteral("Deleted 'mail'"));
        QCOMPARE(view.fields(), QStringList({"", "", ""}));
        QCOMPARE(view.names(), QStringList{QStringLiteral("bank")});
        QCOMPARE(view.current(), QString());
        QCOMPARE(rawVault(), QByteArray(R"({"bank":{"p":"pin","u":"ann"}})"));
    }

    // A vault that is not JSON is reported and never written over; the list
    // keeps what it showed.
    void corruptedVault() {
        storeCredential(QStringLiteral("mail"), QString(), QStringLiteral("x"));
        CredentialDialog dialog(CredentialService{});
        dialog.show();
        DialogView view(dialog);
        // Selects mail first, then corrupts the entry behind the dialog's back, so the dialog
        // still holds a valid listing.
        view.click(QStringLiteral("mail"));
        const QByteArray corrupted = "not json at all";
        QVERIFY(secureStoreWrite(CredentialService::VaultKey, corrupted, nullptr));

        // Calling refreshList directly shows that a failed reload reports the corruption but keeps
        // the previous names.
        dialog.refreshList(QString());
        QCOMPARE(view.status(), Corrupted);
        QCOMPARE(view.names(), QStringList{QStringLiteral("mail")});

        Shown shown;
        auto boxShown = answerBox(shown, QMessageBox::Ok);
        view.fill(QStringLiteral("bank"), QString(), QStringLiteral("pin"));
        QVERIFY(view.press(QStringLiteral("Save")));
        QVERIFY(*boxShown);
        QCOMPARE(shown.title, QStringLiteral("Credentials"));
        QCOMPARE(shown.text, Corrupted);
        QCOMPARE(view.status(), Corrupted);

        // Selection is set through the model, and fill runs afterwards. The name field therefore
        // shows "kept", which lets the test see that a failed delete does not clear the fields.
        view.list()->setCurrentRow(0);
        view.fill(QStringLiteral("kept"), QString(), QString());
        boxShown = answerBox(shown, QMessageBox::Yes);
        QVERIFY(view.press(QStringLiteral("Delete")));
        QVERIFY(*boxShown);
        QCOMPARE(shown.title, QStringLiteral("Delete Credential"));
        QCOMPARE(view.status(), Corrupted);
        QCOMPARE(view.name()->text(), QStringLiteral("kept"));
        QCOMPARE(rawVault(), corrupted);

        // A dialog opened on an already corrupted vault has no earlier listing to keep, so its
        // list is empty.
        CredentialDialog reopened(CredentialService{});
        DialogView second(reopened);
        QCOMPARE(second.names(), QStringList());
        QCOMPARE(second.status(), Corrupted);
    }

    void withoutSecureStore() {
        // In the "dialog" role this starts a further run with no session bus under role
        // "no-store", limited to this test. That inner run takes the path below.
        if (sandboxRole() == QStringLiteral("dialog")) {
            const QString failure = runInSandbox(Sandbox::NoSessionBus, QStringLiteral("no-store"),
                                                 QStringLiteral("withoutSecureStore"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        CredentialDialog dialog(CredentialService{});
        dialog.show();
        DialogView view(dialog);
        QCOMPARE(view.information(), Unavailable);
        QCOMPARE(view.status(), QStringLiteral("Secure store unavailable."));
        QCOMPARE(view.names(), QStringList());

        Shown shown;
        const auto boxShown = answerBox(shown, QMessageBox::Ok);
        view.fill(QStringLiteral("mail"), QString(), QStringLiteral("x"));
        QVERIFY(view.press(QStringLiteral("Save")));
        QVERIFY(*boxShown);
        QCOMPARE(shown.title, QStringLiteral("Credentials"));
        QCOMPARE(shown.text, Unavailable);
        QCOMPARE(view.status(), Unavailable);
    }

    // Help > Credentials… opens the dialog while unlocked, and nothing while
    // the window is locked.
    void openedFromTheWindow_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("unlocked") << false;
        QTest::newRow("locked") << true;
    }
    void openedFromTheWindow() {
        QFETCH(bool, locked);
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        if (locked) {
            // Setting a lock password before the window is created is the locked case, in which
            // the entry must open nothing.
            QVERIFY(fixture.security().setLockPassword(QStringLiteral("secret"), nullptr));
        }
        QVERIFY(fixture.create());
        QAction* entry = nullptr;
        // Matches the menu text including its mnemonic and ellipsis; if several actions match, the
        // last one wins.
        for (QAction* action : fixture.window().findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("&Credentials…")) {
                entry = action;
            }
        }
        QVERIFY2(entry, "the Help menu entry");

        QWidget* parent = nullptr;
        // The short timeout in the locked case keeps the wait for an absent dialog brief.
        const auto opened = answerNext<CredentialDialog>(
            [&parent](CredentialDialog* dialog) {
                parent = dialog->parentWidget();
                dialog->reject();
            },
            locked ? 300 : 5000);
        entry->trigger();
        // Unlocked, trigger returns only after the answered dialog's exec has ended, so no wait is
        // needed. Locked, the wait outlasts the 300 ms poller.
        processEvents(locked ? 400 : 0);
        QCOMPARE(*opened, !locked);
        if (!locked) {
            QCOMPARE(parent, &fixture.window());
        }
        // The dialog went with its run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(fixture.window().findChildren<CredentialDialog*>().isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the widgets, the clipboard and the modal polling need.
QTEST_MAIN(CredentialDialogTest)
#include "tst_credential_dialog.moc"
