#pragma once

#include <QString>
#include <QStringList>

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

} // namespace quillarium::platform
