// The scratchpad: one note of its own kind, made on first use, cleared and
// turned into an ordinary note.
#include "NoteStorageSupport.h"
#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QTest>

#include <optional>

using quillarium::core::models::Note;
using quillarium::core::models::NoteView;
using quillarium::database::SQLiteNoteRepository;
using namespace quillarium::tests;

class ScratchpadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ensureScratchpadCreatesOnce();
    void ensureScratchpadPicksCurrent();
    void ensureScratchpadFailedCreationLeavesNoRow();
    void clearScratchpadResetsRowAndIndex();
    void scratchpadChangeRefused_data();
    void scratchpadChangeRefused();
    void convertScratchpadToNote();
};

// Creation happens on demand: the scratchpad does not exist until it is first asked for, so its id
// is higher than the ordinary note's.
void ScratchpadTest::ensureScratchpadCreatesOnce() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 ordinary = addNote(db.repository(), QStringLiteral("Ordinary"), QString());

    // On success the error string is never written, so the marker text survives.
    QString error = QStringLiteral("untouched");
    const std::optional<Note> scratchpad = db.repository().ensureScratchpad(&error);
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(scratchpad.has_value());
    QVERIFY(scratchpad->id > ordinary);
    QCOMPARE(scratchpad->title, QStringLiteral("Scratchpad"));
    QCOMPARE(scratchpad->contentHtml, QStringLiteral("<p></p>"));
    QCOMPARE(scratchpad->plainText, QString());
    QCOMPARE(scratchpad->noteType, QStringLiteral("scratchpad"));
    // folderId 0 means the scratchpad belongs to no folder.
    QCOMPARE(scratchpad->folderId, 0);
    QVERIFY(!scratchpad->isPinned);
    QVERIFY(!scratchpad->isArchived);
    QVERIFY(scratchpad->createdAt.isValid());
    QCOMPARE(scratchpad->updatedAt, scratchpad->createdAt);
    QVERIFY(!scratchpad->deletedAt.isValid());
    // The empty plain text is stored as an empty text value, not as NULL.
    QCOMPARE(db.scalar(QStringLiteral("SELECT typeof(plain_text) FROM notes WHERE id = ?"),
                       {scratchpad->id})
                 .toString(),
             QStringLiteral("text"));

    // A second call returns the same row, and exactly one scratchpad row exists.
    const std::optional<Note> again = db.repository().ensureScratchpad(&error);
    QVERIFY(again.has_value());
    QCOMPARE(again->id, scratchpad->id);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM notes WHERE note_type = "
                                      "'scratchpad'"))
                 .toInt(),
             1);

    // The Active view leaves out the scratchpad, which appears only in the Scratchpad view.
    QCOMPARE(idsOf(db.repository().listNotes(NoteView::Active, &error)), QList<qint64>{ordinary});
    QCOMPARE(idsOf(db.repository().listNotes(NoteView::Scratchpad, &error)),
             QList<qint64>{scratchpad->id});
    // The index holds the title "Scratchpad", so a search for that word finds this row alone.
    QCOMPARE(indexMatches(db, QStringLiteral("scratchpad")), QString::number(scratchpad->id));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

// Among scratchpads that are not trashed, the one updated most recently wins. Here that is id 2
// (day 2) over id 1 (day 1), while id 3 is trashed even though it is newest.
void ScratchpadTest::ensureScratchpadPicksCurrent() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const QString insert = QStringLiteral(
        "INSERT INTO notes (id, title, content_html, plain_text, created_at, updated_at, "
        "deleted_at, note_type) VALUES (?, 'Scratchpad', '<p></p>', '', ?, ?, ?, 'scratchpad')");
    const QString day1 = QStringLiteral("2024-01-01T00:00:00.000Z");
    const QString day2 = QStringLiteral("2024-01-02T00:00:00.000Z");
    const QString day3 = QStringLiteral("2024-01-03T00:00:00.000Z");
    db.exec(insert, {2, day1, day2, QVariant()});
    db.exec(insert, {1, day1, day1, QVariant()});
    db.exec(insert, {3, day1, day3, day3}); // trashed, though newest

    QString error;
    std::optional<Note> current = db.repository().ensureScratchpad(&error);
    QVERIFY(current.has_value());
    QCOMPARE(current->id, 2);

    // Now 1, 2 and 4 are all updated on day 2, and 4 wins, so a tie on updated_at goes to the
    // higher id.
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id IN (1, 2)"), {day2});
    db.exec(insert, {4, day1, day2, QVariant()});
    current = db.repository().ensureScratchpad(&error);
    QVERIFY(current.has_value());
    QCOMPARE(current->id, 4);

    // With every scratchpad trashed, none counts as current, so a new, untrashed one is created as
    // id 5, the next id after 4.
    db.exec(QStringLiteral("UPDATE notes SET deleted_at = updated_at"));
    current = db.repository().ensureScratchpad(&error);
    QVERIFY(current.has_value());
    QCOMPARE(current->id, 5);
    QVERIFY(!current->deletedAt.isValid());
}

void ScratchpadTest::ensureScratchpadFailedCreationLeavesNoRow() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // Renaming the index table makes indexing fail after the note itself could be inserted.
    db.exec(QStringLiteral("ALTER TABLE notes_fts RENAME TO notes_fts_gone"));

    QString error;
    QVERIFY(!db.repository().ensureScratchpad(&error).has_value());
    QVERIFY2(error.startsWith(QLatin1String("Cannot prepare FTS5 indexing: ")), qPrintable(error));
    // The failed indexing also leaves no notes row, so insertion and indexing succeed or fail
    // together.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 0);
}

void ScratchpadTest::clearScratchpadResetsRowAndIndex() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 other =
        addNote(db.repository(), QStringLiteral("Shopping"), QStringLiteral("milk bread"));
    std::optional<Note> scratchpad = db.repository().ensureScratchpad(nullptr);
    QVERIFY(scratchpad.has_value());
    scratchpad->title = QStringLiteral("Groceries");
    scratchpad->contentHtml = QStringLiteral("<p>milk eggs</p>");
    scratchpad->plainText = QStringLiteral("milk eggs");
    QString error = QStringLiteral("untouched");
    QVERIFY(db.repository().updateNote(*scratchpad, &error));
    QCOMPARE(indexMatches(db, QStringLiteral("eggs")), QString::number(scratchpad->id));
    // The timestamp is pushed back so the test can show that clearing sets a newer one.
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id = ?"),
            {kOldTime, scratchpad->id});

    // Clearing succeeds without touching the error string.
    QVERIFY(db.repository().clearScratchpad(scratchpad->id, &error));
    QCOMPARE(error, QStringLiteral("untouched"));

    const std::optional<Note> cleared = db.repository().findNote(scratchpad->id, &error);
    QVERIFY(cleared.has_value());
    QCOMPARE(cleared->title, QStringLiteral("Scratchpad"));
    QCOMPARE(cleared->contentHtml, QStringLiteral("<p></p>"));
    QCOMPARE(cleared->plainText, QString());
    QCOMPARE(cleared->noteType, QStringLiteral("scratchpad"));
    QVERIFY(cleared->updatedAt > QDateTime::fromString(kOldTime, Qt::ISODateWithMs));
    QCOMPARE(db.scalar(QStringLiteral("SELECT typeof(plain_text) FROM notes WHERE id = ?"),
                       {scratchpad->id})
                 .toString(),
             QStringLiteral("text"));

    // The cleared words "eggs" and "groceries" are gone from the index, "milk" still finds only
    // the other note, and the reset title is indexed again.
    QCOMPARE(indexMatches(db, QStringLiteral("eggs")), QString());
    QCOMPARE(indexMatches(db, QStringLiteral("groceries")), QString());
    QCOMPARE(indexMatches(db, QStringLiteral("milk")), QString::number(other));
    QCOMPARE(indexMatches(db, QStringLiteral("scratchpad")), QString::number(scratchpad->id));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

void ScratchpadTest::scratchpadChangeRefused_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("target");

    // Six rows, made from each operation against an ordinary note, a trashed scratchpad and an id
    // with no row.
    for (const char* operation : {"clear", "convert"}) {
        QTest::addRow("%s ordinary note", operation) << operation << "ordinary";
        QTest::addRow("%s trashed scratchpad", operation) << operation << "trashed";
        QTest::addRow("%s missing note", operation) << operation << "missing";
    }
}

void ScratchpadTest::scratchpadChangeRefused() {
    QFETCH(QString, operation);
    QFETCH(QString, target);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 ordinary =
        addNote(db.repository(), QStringLiteral("Ordinary"), QStringLiteral("precious words"));
    Note trashed;
    trashed.title = QStringLiteral("Scratchpad");
    trashed.plainText = QStringLiteral("old jottings");
    trashed.noteType = QStringLiteral("scratchpad");
    QVERIFY(db.repository().createNote(trashed, nullptr));
    QVERIFY(db.repository().softDeleteNote(trashed.id, nullptr));

    // The fresh file holds only two notes, so id 999 matches no row.
    const qint64 id = target == QLatin1String("ordinary")  ? ordinary
                      : target == QLatin1String("trashed") ? trashed.id
                                                           : 999;
    const QString ordinaryBefore = rowSnapshot(db, ordinary);
    const QString trashedBefore = rowSnapshot(db, trashed.id);

    QString error;
    // All three targets get the same "does not exist" message; a trashed scratchpad counts as
    // absent.
    QVERIFY(!applyChange(db.repository(), operation, id, 0, &error));
    QCOMPARE(error, QStringLiteral("Scratchpad %1 does not exist.").arg(id));
    // The refusal changes neither row nor the index words of either one.
    QCOMPARE(rowSnapshot(db, ordinary), ordinaryBefore);
    QCOMPARE(rowSnapshot(db, trashed.id), trashedBefore);
    QCOMPARE(indexMatches(db, QStringLiteral("precious")), QString::number(ordinary));
    QCOMPARE(indexMatches(db, QStringLiteral("jottings")), QString::number(trashed.id));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

void ScratchpadTest::convertScratchpadToNote() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 older = addNote(db.repository(), QStringLiteral("Older"), QString());
    const qint64 pinned = addNote(db.repository(), QStringLiteral("Pinned"), QString());
    QVERIFY(db.repository().togglePinned(pinned, nullptr));
    // Every note gets the same old time, so the later order depends on what conversion writes.
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ?"), {kOldTime});

    std::optional<Note> scratchpad = db.repository().ensureScratchpad(nullptr);
    QVERIFY(scratchpad.has_value());
    scratchpad->title = QStringLiteral("Idea");
    scratchpad->plainText = QStringLiteral("flying teapots");
    QVERIFY(db.repository().updateNote(*scratchpad, nullptr));
    // The scratchpad goes back to the old time too. Only the new updatedAt that conversion sets
    // can then lift it above "Older".
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id = ?"),
            {kOldTime, scratchpad->id});

    QString error = QStringLiteral("untouched");
    QVERIFY(db.repository().convertScratchpadToNote(scratchpad->id, &error));
    QCOMPARE(error, QStringLiteral("untouched"));

    const std::optional<Note> converted = db.repository().findNote(scratchpad->id, &error);
    QVERIFY(converted.has_value());
    QCOMPARE(converted->noteType, QStringLiteral("note"));
    QCOMPARE(converted->title, QStringLiteral("Idea"));
    QCOMPARE(converted->plainText, QStringLiteral("flying teapots"));
    QVERIFY(converted->updatedAt > QDateTime::fromString(kOldTime, Qt::ISODateWithMs));
    // Pinned notes sort first, then newest first, so the converted note lands between "Pinned" and
    // "Older".
    QCOMPARE(idsOf(db.repository().listNotes(NoteView::Active, &error)),
             (QList<qint64>{pinned, scratchpad->id, older}));
    QCOMPARE(idsOf(db.repository().listNotes(NoteView::Scratchpad, &error)), QList<qint64>{});
    QCOMPARE(indexMatches(db, QStringLiteral("teapots")), QString::number(scratchpad->id));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));

    // After conversion no scratchpad remains, so asking again creates a new, empty one with a
    // different id.
    const std::optional<Note> fresh = db.repository().ensureScratchpad(&error);
    QVERIFY(fresh.has_value());
    QVERIFY(fresh->id != scratchpad->id);
    QCOMPARE(fresh->title, QStringLiteral("Scratchpad"));
    QCOMPARE(fresh->plainText, QString());
}

QTEST_GUILESS_MAIN(ScratchpadTest)
#include "tst_scratchpad.moc"
