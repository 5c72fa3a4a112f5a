#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quillarium::tests {

// What writer children reported (storage_child.cpp, "write" mode), and the
// check of a database file against it: the file is sound (SQLite's and FTS5's
// own checks, one index row per row) and holds every write a child saw
// succeed, byte for byte, and none that it saw fail.
class WriteLedger {
public:
    // Takes the lines of one writer run. An update announced but neither
    // acknowledged nor refused (the child was killed during it) may or may not
    // have landed; the next verify() settles it.
    void take(const QStringList& lines);

    // Checks the database file at `path` (opened, so a hot journal is rolled
    // back). Empty when everything holds, otherwise what did not.
    QString verify(const QString& path);

    int acknowledged() const { return m_acknowledged; }
    // The "fail ..." lines of every run taken so far.
    QStringList failures() const { return m_failures; }

private:
    QHash<qint64, QByteArray> m_notes;
    QHash<qint64, QByteArray> m_clips;
    QHash<qint64, QByteArray> m_inFlightUpdates;
    QSet<QByteArray> m_refusedNotes;
    QStringList m_failures;
    int m_acknowledged = 0;
};

} // namespace quillarium::tests
