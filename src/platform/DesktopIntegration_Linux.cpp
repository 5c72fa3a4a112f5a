#include "platform/DesktopIntegration.h"

#include "platform/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

// Freedesktop counterparts of the Windows entries: an XDG autostart entry for
// start at login, and an application entry declaring the note MIME types so the
// program shows up in "Open with" lists. No default handler (mimeapps.list) is
// ever changed, and only the files named below are ever written or removed.
//
// Both are named after the application id, like the entry that installing the
// program puts into a system data folder. A user's entry of that name takes the
// place of the installed one, so the program never shows up twice in a menu.
// Where an installed entry exists, the "Open with" entry is a copy of it, and
// so starts the installed program.

namespace quillarium::platform {
namespace {

QString desktopFileName() {
    return applicationId() + QStringLiteral(".desktop");
}
// Bounds the optional cache refresh; the entries work without it.
constexpr int RefreshTimeoutMs = 5000;

// An XDG base directory: the variable when it holds an absolute path (relative
// values are invalid and ignored), otherwise the default under the home folder.
QString baseDirectory(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::homePath() + fallback;
}

QString autostartDirectory() {
    return baseDirectory("XDG_CONFIG_HOME", QStringLiteral("/.config")) +
           QStringLiteral("/autostart");
}

QString applicationsDirectory() {
    return baseDirectory("XDG_DATA_HOME", QStringLiteral("/.local/share")) +
           QStringLiteral("/applications");
}

QString autostartFile() {
    return autostartDirectory() + QLatin1Char('/') + desktopFileName();
}

QString applicationsFile() {
    return applicationsDirectory() + QLatin1Char('/') + desktopFileName();
}

// The name the entries had before the application id named them. Such an entry
// counts as set and is replaced or removed with the current one, so that no
// second menu entry or second start at login is left behind.
const QString LegacyFileName = QStringLiteral("quillarium.desktop");

QString legacyAutostartFile() {
    return autostartDirectory() + QLatin1Char('/') + LegacyFileName;
}

QString legacyApplicationsFile() {
    return applicationsDirectory() + QLatin1Char('/') + LegacyFileName;
}

// Whether `path` is gone afterwards.
bool removeFile(const QString& path) {
    return !QFileInfo::exists(path) || QFile::remove(path);
}

// The entry installed with the program: the first one found in the system data
// folders (XDG_DATA_DIRS, absolute entries only), or an empty string.
QString installedApplicationsFile() {
    QString value = qEnvironmentVariable("XDG_DATA_DIRS");
    if (value.isEmpty()) {
        value = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& folder : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(folder)) {
            continue;
        }
        const QString path =
            QDir::cleanPath(folder) + QStringLiteral("/applications/") + desktopFileName();
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

// One argument of an Exec key, quoted: inside double quotes the characters
// " ` $ and \ take a backslash, and a literal % is written %%.
QString execArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
        if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// A value of type string: the escapes of the file format, applied on top of
// the Exec quoting (so one backslash of the path ends up as four).
QString escapedValue(const QString& value) {
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) {
            escaped += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            escaped += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\t')) {
            escaped += QStringLiteral("\\t");
        } else if (c == QLatin1Char('\r')) {
            escaped += QStringLiteral("\\r");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString execLine(const QString& fieldCode) {
    QString command = execArgument(QCoreApplication::applicationFilePath());
    if (!fieldCode.isEmpty()) {
        command += QLatin1Char(' ') + fieldCode;
    }
    return QStringLiteral("Exec=") + escapedValue(command) + QLatin1Char('\n');
}

QByteArray autostartEntry() {
    return (QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Quillarium\n"
                           "Comment=Local-first desktop notes\n") +
            execLine(QString()) +
            QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n"))
        .toUtf8();
}

// The installed entry when there is one (empty when it cannot be read);
// otherwise an entry for the running program with the installed entry's keys.
QByteArray applicationEntry() {
    const QString installed = installedApplicationsFile();
    if (!installed.isEmpty()) {
        QFile file(installed);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return (QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Quillarium\n"
                           "GenericName=Notes\n"
                           "Comment=Local-first desktop notes\n") +
            execLine(QStringLiteral("%F")) +
            QStringLiteral("Terminal=false\n"
                           "Categories=Office;Utility;\n"
                           "MimeType=text/plain;text/markdown;text/html;\n"
                           "Keywords=notes;notebook;markdown;text;scratchpad;clipboard;\n"))
        .toUtf8();
}

bool writeFile(const QString& path, const QByteArray& contents) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Lets desktops that read the MIME cache of the applications folder see the
// change at once. Optional: skipped when the tool is not installed, and its
// outcome does not matter.
void refreshDesktopDatabase() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty()) {
        return;
    }
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, {applicationsDirectory()});
    if (!process.waitForStarted(RefreshTimeoutMs)) {
        return;
    }
    if (!process.waitForFinished(RefreshTimeoutMs)) {
        process.kill();
        process.waitForFinished(RefreshTimeoutMs);
    }
}

} // namespace

bool isStartAtLoginEnabled() {
    return QFileInfo(autostartFile()).isFile() || QFileInfo(legacyAutostartFile()).isFile();
}

bool setStartAtLogin(bool enabled, QString* error) {
    const QString path = autostartFile();
    const bool ok = (enabled ? writeFile(path, autostartEntry()) : removeFile(path)) &&
                    removeFile(legacyAutostartFile());
    if (!ok) {
        if (error != nullptr) {
            *error = QStringLiteral("Could not update the startup registry entry.");
        }
        return false;
    }
    return true;
}

bool isFileAssociationRegistered() {
    return QFileInfo(applicationsFile()).isFile() || QFileInfo(legacyApplicationsFile()).isFile();
}

bool registerFileAssociations(QString* error) {
    const QByteArray entry = applicationEntry();
    if (entry.isEmpty() || !writeFile(applicationsFile(), entry) ||
        !removeFile(legacyApplicationsFile())) {
        if (error != nullptr) {
            *error = QStringLiteral("Could not register file associations.");
        }
        return false;
    }
    refreshDesktopDatabase();
    return true;
}

bool unregisterFileAssociations(QString* /*error*/) {
    bool removed = false;
    for (const QString& path : {applicationsFile(), legacyApplicationsFile()}) {
        if (QFileInfo::exists(path)) {
            QFile::remove(path);
            removed = true;
        }
    }
    if (removed) {
        refreshDesktopDatabase();
    }
    return true;
}

} // namespace quillarium::platform
