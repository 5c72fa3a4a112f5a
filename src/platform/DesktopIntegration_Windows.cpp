#include "platform/DesktopIntegration.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QVariant>

// Registry entries under HKEY_CURRENT_USER only, so no administrator rights are
// needed. The program joins the "Open with" lists of its note types without
// becoming their default handler. Every call opens the keys anew.

namespace quillarium::platform {
namespace {

const QString RunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString ClassesKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\");
const QString ProgId = QStringLiteral("Quillarium.Document");
const QString StartupValue = QStringLiteral("Quillarium");
// QSettings' name for a registry key's default value.
const QString DefaultValue = QStringLiteral("Default");
const QStringList AssociatedSuffixes = {QStringLiteral(".txt"), QStringLiteral(".md"),
                                        QStringLiteral(".html")};

QString programPath() {
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QString commandKey() {
    return ClassesKey + ProgId + QStringLiteral("\\shell\\open\\command");
}

QString openWithKey(const QString& suffix) {
    return ClassesKey + suffix + QStringLiteral("\\OpenWithProgids");
}

} // namespace

bool isStartAtLoginEnabled() {
    QSettings run(RunKey, QSettings::NativeFormat);
    return run.contains(StartupValue);
}

bool setStartAtLogin(bool enabled, QString* error) {
    QSettings run(RunKey, QSettings::NativeFormat);
    if (enabled) {
        run.setValue(StartupValue, QStringLiteral("\"%1\"").arg(programPath()));
    } else {
        run.remove(StartupValue);
    }
    run.sync();
    if (run.status() != QSettings::NoError) {
        if (error != nullptr) {
            *error = QStringLiteral("Could not update the startup registry entry.");
        }
        return false;
    }
    return true;
}

bool isFileAssociationRegistered() {
    QSettings command(commandKey(), QSettings::NativeFormat);
    return command.contains(DefaultValue);
}

bool registerFileAssociations(QString* error) {
    // The shell replaces %1 with the opened file, which then arrives as the one
    // positional argument of the command line.
    QSettings command(commandKey(), QSettings::NativeFormat);
    command.setValue(DefaultValue, QLatin1Char('"') + programPath() + QStringLiteral("\" \"%1\""));

    QSettings progId(ClassesKey + ProgId, QSettings::NativeFormat);
    progId.setValue(DefaultValue, QStringLiteral("Quillarium Note"));

    for (const QString& suffix : AssociatedSuffixes) {
        // Only the value's name matters to the shell; written back on close.
        QSettings openWith(openWithKey(suffix), QSettings::NativeFormat);
        openWith.setValue(ProgId, QVariant(QByteArray()));
    }

    command.sync();
    progId.sync();
    if (command.status() != QSettings::NoError || progId.status() != QSettings::NoError) {
        if (error != nullptr) {
            *error = QStringLiteral("Could not register file associations.");
        }
        return false;
    }
    return true;
}

bool unregisterFileAssociations(QString* /*error*/) {
    {
        // An empty key removes the whole subtree, shell\open\command included.
        QSettings progId(ClassesKey + ProgId, QSettings::NativeFormat);
        progId.remove(QString());
        progId.sync();
    }
    for (const QString& suffix : AssociatedSuffixes) {
        QSettings openWith(openWithKey(suffix), QSettings::NativeFormat);
        openWith.remove(ProgId);
        openWith.sync();
    }
    return true;
}

} // namespace quillarium::platform
