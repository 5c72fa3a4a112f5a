/*
 * A modal dialog that lists, loads, saves and deletes named credentials through a
 * CredentialService, and copies a secret value to the clipboard for a limited time. The
 * constructor builds the widgets, then fills the list. Picking a name loads that credential into
 * the name, username and value fields. Save and Delete write through the service and rebuild the
 * list. Every outcome, success or error, ends up in the one status label. Copy puts the value on
 * the clipboard and schedules its clearing.
 */
#include "ui/dialogs/CredentialDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace quillarium::ui::dialogs {

namespace {

// Gives the field an accessible name of its own, apart from the form label shown next to it.
QLineEdit* makeField(const QString& placeholder, const QString& accessibleName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    return field;
}

} // namespace

// `clearDelayMs` is how long a copied value may stay on the clipboard before copyValue's timer
// clears it.
CredentialDialog::CredentialDialog(core::services::CredentialService service, QWidget* parent,
                                   int clearDelayMs)
    : QDialog(parent)
    , m_service(std::move(service))
    , m_clearDelayMs(clearDelayMs) {
    buildUi();
    refreshList(QString());
    // Runs after refreshList, so this notice replaces any error text the list refresh put in the
    // status label.
    if (!m_service.isAvailable()) {
        m_statusLabel->setText(QStringLiteral("Secure store unavailable."));
    }
}

CredentialDialog::~CredentialDialog() = default;

// Copies the value field exactly as typed. An empty field only sets the status and leaves the
// clipboard untouched.
void CredentialDialog::copyValue() {
    const QString value = m_valueEdit->text();
    if (value.isEmpty()) {
        m_statusLabel->setText(QStringLiteral("Credential value is required."));
        return;
    }
    // setMimeData takes ownership of the QMimeData, so it is allocated with new and never deleted
    // here.
    auto* data = new QMimeData;
    data->setText(value);
    // KDE's and other managers' hint, and the format Windows clipboard
    // history and monitors honour.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContent"
                                 "FromMonitorProcessing\""),
                  QByteArray(4, '\0'));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    // Only a digest of the value waits for the delay; the timer lives with
    // the clipboard, so closing the dialog does not cancel the clearing.
    const QByteArray digest = QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256);
    // The clipboard is cleared only if its text still hashes to the copied value's digest.
    // Anything the user copied in the meantime is left in place.
    QTimer::singleShot(m_clearDelayMs, clipboard, [clipboard, digest] {
        const QString current = clipboard->text(QClipboard::Clipboard);
        if (QCryptographicHash::hash(current.toUtf8(), QCryptographicHash::Sha256) == digest) {
            clipboard->clear(QClipboard::Clipboard);
        }
    });
    // Rounds the delay up to whole seconds with a floor of one: 30000 ms shows 30, 1500 ms shows
    // 2, and 0 or 200 ms show 1.
    m_statusLabel->setText(QStringLiteral("Copied; the clipboard will be cleared in %1 s")
                               .arg(std::max(1, (m_clearDelayMs + 999) / 1000)));
}

// Creates every child widget and connection. The members set here are used by all the other
// methods, so this must run before them.
void CredentialDialog::buildUi() {
    setWindowTitle(QStringLiteral("Credentials"));
    setModal(true);
    setMinimumSize(520, 360);

    auto* layout = new QVBoxLayout(this);

    // The wording depends on whether the service reports a secure store, and names that store when
    // there is one.
    auto* information = new QLabel(
        m_service.isAvailable()
            ? QStringLiteral("Credentials are stored in the OS secure store (%1) under "
                             "Quillarium/ and never written to the database or logs.")
                  .arg(m_service.storeName())
            : QStringLiteral("Secure credential store is not available on this platform."),
        this);
    information->setWordWrap(true);
    layout->addWidget(information);

    auto* body = new QHBoxLayout;
    m_nameList = new QListWidget(this);
    m_nameList->setMinimumWidth(160);
    m_nameList->setAccessibleName(QStringLiteral("Saved credential names"));
    // The list keeps its natural width with stretch 0. The fields widget, added with stretch 1,
    // takes the extra space.
    body->addWidget(m_nameList, 0);

    auto* fields = new QWidget(this);
    auto* form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 0, 0);
    m_nameEdit =
        makeField(QStringLiteral("e.g. wordpress-db"), QStringLiteral("Credential name"), fields);
    m_usernameEdit = makeField(QStringLiteral("e.g. root"), QStringLiteral("Username"), fields);
    m_valueEdit = makeField(QStringLiteral("Password or secret value"),
                            QStringLiteral("Secret value"), fields);
    // The value starts hidden. The Show box below switches between Normal and Password echo.
    m_valueEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Name:"), m_nameEdit);
    form->addRow(QStringLiteral("Username:"), m_usernameEdit);
    form->addRow(QStringLiteral("Value:"), m_valueEdit);
    auto* showCheck = new QCheckBox(QStringLiteral("Show"), fields);
    showCheck->setToolTip(QStringLiteral("Show the value in clear text"));
    connect(showCheck, &QCheckBox::toggled, m_valueEdit, [this](bool shown) {
        m_valueEdit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    form->addRow(QString(), showCheck);
    body->addWidget(fields, 1);
    layout->addLayout(body);

    auto* actions = new QHBoxLayout;
    auto* saveButton = new QPushButton(QStringLiteral("Save"), this);
    auto* deleteButton = new QPushButton(QStringLiteral("Delete"), this);
    actions->addWidget(saveButton);
    actions->addWidget(deleteButton);
    auto* copyButton = new QPushButton(QStringLiteral("Copy Value"), this);
    copyButton->setToolTip(QStringLiteral("Copy the value; the clipboard is cleared again after "
                                          "30 s"));
    actions->addWidget(copyButton);
    connect(copyButton, &QPushButton::clicked, this, &CredentialDialog::copyValue);
    actions->addStretch();
    layout->addLayout(actions);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Selection changes made inside refreshList never reach here, because its QSignalBlocker
    // silences the list. An empty text, meaning no current row, is also ignored, so only a real
    // pick loads a credential.
    connect(m_nameList, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) {
            credentialSelected();
        }
    });
    connect(saveButton, &QPushButton::clicked, this, &CredentialDialog::saveCredential);
    connect(deleteButton, &QPushButton::clicked, this, &CredentialDialog::deleteCredential);
}

// Makes `select` current only on an exact match. An empty or unknown name leaves no row current.
void CredentialDialog::refreshList(const QString& select) {
    QString error;
    const QStringList names = m_service.names(&error);
    if (!error.isEmpty()) {
        // The list keeps what it showed: an unreadable vault is not an empty one.
        m_statusLabel->setText(error);
        return;
    }
    // Without the blocker, clear() and setCurrentItem would fire currentTextChanged. That would
    // reload the fields from the store and overwrite the status.
    const QSignalBlocker blocker(m_nameList);
    m_nameList->clear();
    m_nameList->addItems(names);
    if (!select.isEmpty()) {
        const QList<QListWidgetItem*> matches = m_nameList->findItems(select, Qt::MatchExactly);
        if (!matches.isEmpty()) {
            m_nameList->setCurrentItem(matches.first());
        }
    }
}

// On a failed load, the fields keep what they showed and only the error is displayed.
void CredentialDialog::credentialSelected() {
    const QListWidgetItem* item = m_nameList->currentItem();
    if (item == nullptr) {
        return;
    }
    QString error;
    const std::optional<core::models::StoredCredential> credential =
        m_service.load(item->text(), &error);
    if (!credential) {
        m_statusLabel->setText(error);
        return;
    }
    m_nameEdit->setText(credential->name);
    m_usernameEdit->setText(credential->username);
    m_valueEdit->setText(credential->value);
    m_statusLabel->setText(QStringLiteral("Loaded '%1'").arg(credential->name));
}

// The name is trimmed, so " db " is stored as "db". The username and value are passed on
// untrimmed.
void CredentialDialog::saveCredential() {
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty()) {
        m_statusLabel->setText(QStringLiteral("Credential name is required."));
        return;
    }
    // Blanks are a valid secret: the value is taken as typed.
    const QString value = m_valueEdit->text();
    if (value.isEmpty()) {
        m_statusLabel->setText(QStringLiteral("Credential value is required."));
        return;
    }
    QString error;
    // A failed store is reported twice: in the status label and in a warning box.
    if (!m_service.store(name, m_usernameEdit->text(), value, &error)) {
        m_statusLabel->setText(error);
        QMessageBox::warning(this, QStringLiteral("Credentials"), error);
        return;
    }
    // Reselects the saved name with signals blocked, so the fields keep what was typed rather than
    // being reloaded.
    refreshList(name);
    m_statusLabel->setText(QStringLiteral("Saved '%1' to the secure store").arg(name));
}

// Deletes the credential selected in the list, not the one named in the name field.
void CredentialDialog::deleteCredential() {
    const QListWidgetItem* item = m_nameList->currentItem();
    if (item == nullptr) {
        m_statusLabel->setText(QStringLiteral("Select a credential to delete."));
        return;
    }
    const QString name = item->text();
    // The question defaults to No, so pressing Enter or closing the box deletes nothing.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("Delete Credential"),
        QStringLiteral("Delete credential '%1' from the secure store?").arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    QString error;
    if (!m_service.remove(name, &error)) {
        m_statusLabel->setText(error);
        return;
    }
    // The fields are cleared only after a successful removal. The refreshed list then has no
    // current row.
    m_nameEdit->clear();
    m_usernameEdit->clear();
    m_valueEdit->clear();
    refreshList(QString());
    m_statusLabel->setText(QStringLiteral("Deleted '%1'").arg(name));
}

} // namespace quillarium::ui::dialogs
