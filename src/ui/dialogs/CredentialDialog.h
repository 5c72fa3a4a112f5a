#pragma once

#include "core/services/CredentialService.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;

namespace quillarium::ui::dialogs {

// Named secrets (name, optional user name, value) kept in the credential vault
// of the operating system's secure store. Nothing is cached: the list and the
// fields are read from the vault on every refresh and selection, and every
// save or delete writes it at once. The value field is masked unless "Show"
// is checked.
class CredentialDialog : public QDialog {
    Q_OBJECT

public:
    // A copied value is cleared from the clipboard after `clearDelayMs`.
    explicit CredentialDialog(core::services::CredentialService service, QWidget* parent = nullptr,
                              int clearDelayMs = 30000);
    ~CredentialDialog() override;

    // Refills the list and makes `select` the current item when it is listed,
    // without loading it.
    void refreshList(const QString& select);
    // Loads the current item into the fields.
    void credentialSelected();
    void saveCredential();
    void deleteCredential();
    // Puts the value on the clipboard marked as a secret, so that clipboard
    // histories (this program's included) skip it, and clears it again after
    // the delay unless something else was copied since.
    void copyValue();

private:
    void buildUi();

    core::services::CredentialService m_service;

    QListWidget* m_nameList = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_usernameEdit = nullptr;
    QLineEdit* m_valueEdit = nullptr;
    QLabel* m_statusLabel = nullptr;
    int m_clearDelayMs;
};

} // namespace quillarium::ui::dialogs
