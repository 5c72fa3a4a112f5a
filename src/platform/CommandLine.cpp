/*
 * Reads the command line with Qt's parser, which each function builds afresh through
 * configureParser and runs only with parse(). databasePathFromArguments picks the database file:
 * the --database value, else the first positional argument that is not a note file, else the
 * default. importPathsFromArguments collects the note files from the same arguments and ignores
 * parse errors, so it relies on databasePathFromArguments having accepted them first.
 * answerHelpOrVersion answers -h and -v before any window system starts.
 */
#include "platform/CommandLine.h"

#include "platform/ApplicationIdentity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace quillarium::platform {

namespace {

const QString kDatabaseOption = QStringLiteral("database");

// Every reader builds the same parser afresh and only ever runs it with parse(),
// so it never prints or exits by itself. Help and version are answered first,
// by answerHelpOrVersion, so the other readers never see them set.
void configureParser(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Quillarium"));
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options.")));
    parser.addVersionOption();
    parser.addOption(QCommandLineOption({QStringLiteral("d"), kDatabaseOption},
                                        QStringLiteral("Database file path."),
                                        QStringLiteral("path")));
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Database path or note files to open."),
                                 QStringLiteral("[files...]"));
}

QString versionText() {
    return QStringLiteral("Quillarium %1\n").arg(applicationVersion());
}

} // namespace

QString defaultDatabasePath() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(QDir(location).filePath(QStringLiteral("Quillarium/notes.db")));
}

// suffix() is the part after the last dot, lowered, so "Plan.MD" qualifies. A path that does not
// exist is never a candidate and so counts as a database path.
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
    // With --database given, every positional argument must be a note file. "-d a.db x.md" gives
    // a.db, while "-d a.db b.db" is refused because there would be two database paths.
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
    // The first positional argument that is not a note file names the database, and any later ones
    // are ignored. "x.md notes2.db" gives the absolute path of notes2.db.
    for (const QString& argument : positional) {
        if (!isImportCandidate(argument)) {
            return QFileInfo(argument).absoluteFilePath();
        }
    }
    // Only note files, or no arguments at all, fall back to the default location.
    return defaultDatabasePath();
}

QStringList importPathsFromArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    configureParser(parser);
    // The same arguments were accepted by databasePathFromArguments first.
    (void)parser.parse(arguments);
    QStringList paths;
    // A named file that is missing or has another suffix is skipped here, because
    // databasePathFromArguments has already taken it as the database.
    for (const QString& argument : parser.positionalArguments()) {
        if (isImportCandidate(argument)) {
            paths.append(QFileInfo(argument).absoluteFilePath());
        }
    }
    return paths;
}

std::optional<QString> helpOrVersionText(const QStringList& arguments) {
    QCommandLineParser parser;
    configureParser(parser);
    // A failed parse still records the options it recognised.
    (void)parser.parse(arguments);
    if (parser.isSet(QStringLiteral("help"))) {
        return parser.helpText();
    }
    if (parser.isSet(QStringLiteral("version"))) {
        return versionText();
    }
    return std::nullopt;
}

std::optional<int> answerHelpOrVersion(int argc, char** argv) {
    std::optional<QString> text;
    {
        // The help text names the program as it was called, which takes an
        // application object; this one needs no display.
        QCoreApplication application(argc, argv);
        text = helpOrVersionText(QCoreApplication::arguments());
    }
    if (!text) {
        return std::nullopt;
    }
    // The text is converted to the local 8-bit encoding so the console shows it as the terminal
    // expects.
    std::fputs(text->toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace quillarium::platform
