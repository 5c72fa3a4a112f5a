#include "ui/dialogs/CredentialDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace quillarium::ui::dialogs {

namespace {

QLineEdit* makeField(const QString& placeholder, const QString& accessibleName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    return field;
}

} // namespace

CredentialDialog::CredentialDialog(core::services::CredentialService service, QWidget* parent)
    : QDialog(parent)
    , m_service(std::move(service)) {
    buildUi();
    refreshList(QString());
    if (!m_service.isAvailable()) {
        m_statusLabel->setText(QStringLiteral("Secure store unavailable."));
    }
}

CredentialDialog::~CredentialDialog() = default;

void CredentialDialog::buildUi() {
    setWindowTitle(QStringLiteral("Credentials"));
    setModal(true);
    setMinimumSize(520, 360);

    auto* layout = new QVBoxLayout(this);

    auto* information = new QLabel(
        m_service.isAvailable()
            ? QStringLiteral("Credentials are stored in the OS secure store (Windows Credential "
                             "Manager) under Quillarium/ and never written to the database or "
                             "logs.")
            : QStringLiteral("Secure credential store is not available on this platform."),
        this);
    information->setWordWrap(true);
    layout->addWidget(information);

    auto* body = new QHBoxLayout;
    m_nameList = new QListWidget(this);
    m_nameList->setMinimumWidth(160);
    m_nameList->setAccessibleName(QStringLiteral("Saved credential names"));
    body->addWidget(m_nameList, 0);

    auto* fields = new QWidget(this);
    auto* form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 0, 0);
    m_nameEdit =
        makeField(QStringLiteral("e.g. wordpress-db"), QStringLiteral("Credential name"), fields);
    m_usernameEdit = makeField(QStringLiteral("e.g. root"), QStringLiteral("Username"), fields);
    m_valueEdit = makeField(QStringLiteral("Password or secret value"),
                            QStringLiteral("Secret value"), fields);
    m_valueEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Name:"), m_nameEdit);
    form->addRow(QStringLiteral("Username:"), m_usernameEdit);
    form->addRow(QStringLiteral("Value:"), m_valueEdit);
    body->addWidget(fields, 1);
    layout->addLayout(body);

    auto* actions = new QHBoxLayout;
    auto* saveButton = new QPushButton(QStringLiteral("Save"), this);
    auto* deleteButton = new QPushButton(QStringLiteral("Delete"), this);
    actions->addWidget(saveButton);
    actions->addWidget(deleteButton);
    actions->addStretch();
    layout->addLayout(actions);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_nameList, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) {
            credentialSelected();
        }
    });
    connect(saveButton, &QPushButton::clicked, this, &CredentialDialog::saveCredential);
    connect(deleteButton, &QPushButton::clicked, this, &CredentialDialog::deleteCredential);
}

void CredentialDialog::refreshList(const QString& select) {
    QString error;
    const QStringList names = m_service.names(&error);
    if (!error.isEmpty()) {
        // The list keeps what it showed: an unreadable vault is not an empty one.
        m_statusLabel->setText(error);
        return;
    }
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
    if (!m_service.store(name, m_usernameEdit->text(), value, &error)) {
        m_statusLabel->setText(error);
        QMessageBox::warning(this, QStringLiteral("Credentials"), error);
        return;
    }
    refreshList(name);
    m_statusLabel->setText(QStringLiteral("Saved '%1' to the secure store").arg(name));
}

void CredentialDialog::deleteCredential() {
    const QListWidgetItem* item = m_nameList->currentItem();
    if (item == nullptr) {
        m_statusLabel->setText(QStringLiteral("Select a credential to delete."));
        return;
    }
    const QString name = item->text();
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
    m_nameEdit->clear();
    m_usernameEdit->clear();
    m_valueEdit->clear();
    refreshList(QString());
    m_statusLabel->setText(QStringLiteral("Deleted '%1'").arg(name));
}

} // namespace quillarium::ui::dialogs
