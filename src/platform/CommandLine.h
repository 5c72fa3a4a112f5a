#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillarium::platform {

// The database used when the command line names none:
// "Quillarium/notes.db" under the generic application-data location.
QString defaultDatabasePath();

// The absolute database path chosen from the full argument list (program name
// first), or an empty string with `error` set when the command line is refused.
QString databasePathFromArguments(const QStringList& arguments, QString* error);

// Whether `path` is an existing regular file with a note-file suffix
// (txt, md, markdown, html, htm; case ignored).
bool isImportCandidate(const QString& path);

// The absolute paths of every note file named on the command line, in order.
QStringList importPathsFromArguments(const QStringList& arguments);

// What -h/--help or -v/--version asks for, worded as Qt's command-line parser
// does: the usage with every option, or "Quillarium <version>" and a newline.
// No value when the command line asks for neither. Options unknown here do not
// matter: the GUI toolkit takes its own (-platform, ...) only later.
std::optional<QString> helpOrVersionText(const QStringList& arguments);

// Answers a request for help or for the version before any window system is
// reached: prints helpOrVersionText on standard output and gives exit code 0.
// No value when the command line asks for neither.
std::optional<int> answerHelpOrVersion(int argc, char** argv);

} // namespace quillarium::platform
