// Deleting notes for good: one trashed note, the whole trash, and the trash
// older than a given time; the rows, their index entries and their bytes go.

#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QTest>

using quillarium::core::models::Note;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::fileBytes;
using quillarium::tests::TestDatabase;

namespace {

// Returns the id that createNote assigned, or 0 after recording a failure with qFail; the caller's
// test then stops at its next check.
qint64 addNote(SQLiteNoteRepository& repository, const QString& title, const QString& text,
               const QString& type = QStringLiteral("note")) {
    Note note;
    note.title = title;
    note.noteType = type;
    note.contentHtml = QStringLiteral("<p>%1</p>").arg(text);
    note.plainText = text;
    QString error;
    if (!repository.createNote(note, &error)) {
        QTest::qFail(qPrintable(QStringLiteral("createNote: ") + error), __FILE__, __LINE__);
        return 0;
    }
    return note.id;
}

// Counts the index rows matching `word`, which is bound as a parameter.
int indexMatches(TestDatabase& db, const QString& word) {
    return db
        .scalar(QStringLiteral("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH ?"), {word})
        .toInt();
}

int noteRows(TestDatabase& db) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt();
}

} // namespace

class TrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deletedNoteLeavesNoBytesInTheFile();
    void onlyATrashedNoteCanBeDeleted();
    void deleteTrashedNotes_data();
    void deleteTrashedNotes();
};

void TrashTest::deletedNoteLeavesNoBytesInTheFile() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    const qint64 kept =
        addNote(repository, QStringLiteral("Kept"), QStringLiteral("harmless words"));
    const qint64 secret =
        addNote(repository, QStringLiteral("quokkatitle"), QStringLiteral("zanzibarquokka one"));
    // Older versions of the text are freed pages too; none may survive.
    Note edited;
    edited.id = secret;
    edited.title = QStringLiteral("quokkatitle");
    // Three large rewrites, each text repeated 400 times, leave earlier versions in freed pages
    // that must also be wiped.
    for (int version = 0; version < 3; ++version) {
        edited.plainText = QStringLiteral("zanzibarquokka %1 ").arg(version).repeated(400);
        edited.contentHtml = QStringLiteral("<p>%1</p>").arg(edited.plainText);
        QString error;
        QVERIFY2(repository.updateNote(edited, &error), qPrintable(error));
    }
    QString error;
    QVERIFY2(repository.softDeleteNote(secret, &error), qPrintable(error));
    db.closeSide();
    // A trashed note is still in the file; this proves the byte search can find the word before
    // the permanent delete.
    QVERIFY(fileBytes(db.path()).contains("zanzibarquokka"));

    QVERIFY2(repository.deleteNotePermanently(secret, &error), qPrintable(error));
    // The index is merged in slices from the event loop, so that deleting in
    // a large database never freezes the window; searches stay right meanwhile.
    QVERIFY(repository.isCompactingSearchIndex());
    QCOMPARE(indexMatches(db, QStringLiteral("zanzibarquokka")), 0);
    // Waits up to 10 s for the merge to end before the file is inspected.
    QTRY_VERIFY_WITH_TIMEOUT(!repository.isCompactingSearchIndex(), 10000);

    QCOMPARE(noteRows(db), 1);
    QCOMPARE(indexMatches(db, QStringLiteral("zanzibarquokka")), 0);
    QCOMPARE(indexMatches(db, QStringLiteral("harmless")), 1);
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
    QVERIFY(repository.findNote(kept, &error).has_value());
    QVERIFY(!repository.findNote(secret, &error).has_value());
    db.closeSide();
    const QByteArray bytes = fileBytes(db.path());
    QVERIFY(!bytes.contains("zanzibarquokka"));
    // Neither the body nor the title may remain anywhere in the file's bytes.
    QVERIFY(!bytes.contains("quokkatitle"));
}

void TrashTest::onlyATrashedNoteCanBeDeleted() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 active =
        addNote(db.repository(), QStringLiteral("Active"), QStringLiteral("text"));
    QString error;
    QVERIFY(!db.repository().deleteNotePermanently(active, &error));
    // An active note is refused with the same message as the missing id 999, and neither its row
    // nor its index entry is removed.
    QCOMPARE(error, QStringLiteral("Trashed note %1 does not exist.").arg(active));
    QVERIFY(!db.repository().deleteNotePermanently(999, &error));
    QCOMPARE(error, QStringLiteral("Trashed note 999 does not exist."));
    QCOMPARE(noteRows(db), 1);
    QCOMPARE(indexMatches(db, QStringLiteral("text")), 1);
}

void TrashTest::deleteTrashedNotes_data() {
    QTest::addColumn<QString>("cutoff");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("remaining");
    // Trashed: "old" in 2020, "recent" in 2026, a scratchpad in 2020; "live" is not trashed.
    QTest::newRow("everything") << QString() << 3 << "live";
    QTest::newRow("before 2025") << "2025-01-01T00:00:00.000Z" << 2 << "live,recent";
    QTest::newRow("before 2000") << "2000-01-01T00:00:00.000Z" << 0 << "live,old,recent,scratch";
}

void TrashTest::deleteTrashedNotes() {
    QFETCH(QString, cutoff);
    QFETCH(int, removed);
    QFETCH(QString, remaining);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    addNote(repository, QStringLiteral("live"), QStringLiteral("alpha"));
    const qint64 old = addNote(repository, QStringLiteral("old"), QStringLiteral("alpha"));
    const qint64 recent = addNote(repository, QStringLiteral("recent"), QStringLiteral("alpha"));
    const qint64 scratch =
        addNote(repository, QStringLiteral("scratch"), QStringLiteral("alpha"), "scratchpad");
    db.exec(QStringLiteral("UPDATE notes SET deleted_at = '2020-05-01T00:00:00.000Z' WHERE id IN "
                           "(?, ?)"),
            {old, scratch});
    db.exec(QStringLiteral("UPDATE notes SET deleted_at = '2026-05-01T00:00:00.000Z' WHERE id = ?"),
            {recent});

    QString error;
    const std::optional<int> count = repository.deleteTrashedNotes(
        cutoff.isEmpty() ? QDateTime() : QDateTime::fromString(cutoff, Qt::ISODateWithMs), &error);
    QVERIFY2(count.has_value(), qPrintable(error));
    QCOMPARE(*count, removed);
    // The titles are sorted and joined, for example "live,recent" for the 2025 cutoff.
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(title, ',') FROM (SELECT title FROM "
                                      "notes ORDER BY title)"))
                 .toString(),
             remaining);
    // Every note holds the word "alpha", so the expected match count is the comma count plus one,
    // e.g. "live,recent" gives 2.
    QCOMPARE(indexMatches(db, QStringLiteral("alpha")), remaining.count(QLatin1Char(',')) + 1);
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

QTEST_GUILESS_MAIN(TrashTest)
#include "tst_trash.moc"
