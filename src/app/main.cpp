#include "database/SQLiteNoteRepository.h"
#include "platform/CommandLine.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <memory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/Quillarium.png")));
    QApplication::setOrganizationName(QStringLiteral("Quillarium"));
    QApplication::setApplicationName(QStringLiteral("Quillarium"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    QString error;
    const QString path =
        quillarium::platform::databasePathFromArguments(QCoreApplication::arguments(), &error);
    if (!error.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Quillarium"), error, QMessageBox::Ok);
        return 1;
    }

    auto repository = std::make_shared<quillarium::database::SQLiteNoteRepository>(path);
    if (!repository->open(&error)) {
        QMessageBox::critical(nullptr, QStringLiteral("Database error"), error, QMessageBox::Ok);
        return 1;
    }

    // The main window is assembled here once it exists; until then a successful
    // open is the whole run.
    return 0;
}
