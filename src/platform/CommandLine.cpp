#include "platform/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillarium::platform {

namespace {

const QString kDatabaseOption = QStringLiteral("database");

// Both readers build the same parser afresh. It has no help or version option
// and is only ever run with parse(), so it never prints or exits by itself.
void configureParser(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Quillarium"));
    parser.addOption(QCommandLineOption({QStringLiteral("d"), kDatabaseOption},
                                        QStringLiteral("Database file path."),
                                        QStringLiteral("path")));
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Database path or note files to open."),
                                 QStringLiteral("[files...]"));
}

} // namespace

QString defaultDatabasePath() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(QDir(location).filePath(QStringLiteral("Quillarium/notes.db")));
}

bool isImportCandidate(const QString& path) {
    static const QStringList suffixes = {QStringLiteral("txt"), QStringLiteral("md"),
                                         QStringLiteral("markdown"), QStringLiteral("html"),
                                         QStringLiteral("htm")};
    const QFileInfo info(path);
    return info.exists() && info.isFile() && suffixes.contains(info.suffix().toLower());
}

QString databasePathFromArguments(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    configureParser(parser);
    if (!parser.parse(arguments)) {
        if (error != nullptr) {
            *error = parser.errorText();
        }
        return {};
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(kDatabaseOption)) {
        for (const QString& argument : positional) {
            if (!isImportCandidate(argument)) {
                if (error != nullptr) {
                    *error = QStringLiteral("Specify the database path with --database when "
                                            "also passing note files.");
                }
                return {};
            }
        }
        return QFileInfo(parser.value(kDatabaseOption)).absoluteFilePath();
    }
    for (const QString& argument : positional) {
        if (!isImportCandidate(argument)) {
            return QFileInfo(argument).absoluteFilePath();
        }
    }
    return defaultDatabasePath();
}

QStringList importPathsFromArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    configureParser(parser);
    // The same arguments were accepted by databasePathFromArguments first.
    (void)parser.parse(arguments);
    QStringList paths;
    for (const QString& argument : parser.positionalArguments()) {
        if (isImportCandidate(argument)) {
            paths.append(QFileInfo(argument).absoluteFilePath());
        }
    }
    return paths;
}

} // namespace quillarium::platform
