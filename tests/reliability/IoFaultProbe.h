#pragma once

#include <QString>
#include <QVariant>

// What the fault-injection test and its child program share: the writes the
// child performs, with the values they write, and the ways of looking at a
// database file from outside after a fault.
namespace quillarium::tests::iofault {

// The writes under test, as named on the child's command line.
inline const QString CreateNote = QStringLiteral("create-note");
inline const QString UpdateNote = QStringLiteral("update-note");
inline const QString RecordClipboard = QStringLiteral("record-clipboard");
inline const QString WriteSetting = QStringLiteral("write-setting");
inline const QString Backup = QStringLiteral("backup");

// The values the writes store; each holds a word found nowhere else.
inline const QString NewNoteTitle = QStringLiteral("Probe note");
inline const QString NewNoteText = QStringLiteral("probe body with the word zebrafinch");
inline constexpr qint64 UpdatedNoteId = 1;
inline const QString UpdatedTitle = QStringLiteral("Edited title");
inline const QString UpdatedText = QStringLiteral("edited body with the word quetzal");
inline const QString ClipboardText = QStringLiteral("copied text with the word axolotl");
inline const QString ClipboardSource = QStringLiteral("probe");
inline constexpr int AutoLockMinutes = 15;

// Every row of the four tables, all columns, as text: two files with the same
// dump hold the same notes, folders, clipboard history and settings.
QString databaseDump(const QString& path, QString* error);

// PRAGMA integrity_check says "ok" and both full-text indexes pass FTS5's own
// check against their tables. Opening the file on a fresh connection first
// rolls back any transaction a failed write left behind, as the next start of
// the program would.
bool databaseIntact(const QString& path, QString* error);

// First column of the first row of `sql` on a fresh connection to `path`;
// an invalid value when the statement fails.
QVariant scalar(const QString& path, const QString& sql);

} // namespace quillarium::tests::iofault
