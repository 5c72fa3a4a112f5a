/*
 * Exercises the repository's clipboard history: recording, refreshing, listing, touching,
 * deleting, clearing and purging entries, plus the monitoring and retention settings. Every write
 * is checked on two sides, the clipboard_history rows through historySnapshot and the
 * clipboard_fts index through indexHits and ftsIntegrityOk, since each operation must keep them in
 * step. Failure cases break the database with aborting triggers, dropped or renamed tables, or a
 * disconnected repository, then compare snapshots taken beforehand to show nothing changed.
 * Ordering and refresh checks rely on millisecond timestamps differing, so nextMillisecond sits
 * between the writes they compare.
 */
#include "support/TestDatabase.h"

#include <QSet>
#include <QTest>
#include <QThread>

#include <functional>

using quillarium::core::models::ClipboardEntry;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::TestDatabase;

namespace {

// Every history row as one text, to show that a failed operation changed nothing.
QString historySnapshot(TestDatabase& db) {
    // ifnull turns an empty history into an empty string; NULL source_app and expires_at print as
    // '-', so a cleared field differs from an unchanged one.
    return db
        .scalar(QStringLiteral(
            "SELECT ifnull(group_concat(row, ';'), '') FROM (SELECT id || '|' || content || '|' "
            "|| created_at || '|' || last_used_at || '|' || ifnull(source_app, '-') || '|' || "
            "ifnull(expires_at, '-') AS row FROM clipboard_history ORDER BY id)"))
        .toString();
}

// Ids the full-text index finds for `word`, ascending.
QString indexHits(TestDatabase& db, const QString& word) {
    // Ids come from the index itself rather than the history table, so a stale index row shows up
    // here.
    return db
        .scalar(QStringLiteral("SELECT ifnull(group_concat(rowid, ','), '') FROM (SELECT rowid "
                               "FROM clipboard_fts WHERE clipboard_fts MATCH ? ORDER BY rowid)"),
                {word})
        .toString();
}

int historyCount(TestDatabase& db) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM clipboard_history")).toInt();
}

// Returns the new or refreshed entry's id, or 0 after a warning when recording fails, so callers
// can test against 0.
qint64 record(SQLiteNoteRepository& repository, const QString& content, int retentionDays = 0,
              const QString& sourceApp = QString()) {
    QString error;
    const auto entry = repository.recordClipboardEntry(content, sourceApp, retentionDays, &error);
    if (!entry) {
        qWarning("recordClipboardEntry failed: %s", qPrintable(error));
        return 0;
    }
    return entry->id;
}

// Lets the clock move on, so two writes get different millisecond times.
void nextMillisecond() {
    QThread::msleep(3);
}

void verifyDatabaseError(const QString& error, const QString& context) {
    // Database errors are expected as the context, a colon and space, then a non-empty detail; the
    // size check rejects a bare "context: ".
    QVERIFY2(error.startsWith(context + QStringLiteral(": ")) && error.size() > context.size() + 2,
             qPrintable(error));
}

} // namespace

// Slots are declared here and defined below; each one with a _data partner runs once per row added
// there.
class ClipboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordStoresAndIndexes();
    void recordWithoutRetentionOrSource();
    void recordingTheSameTextRefreshesTheRow();
    void nearlyEqualTextsAreDifferentEntries();
    void listOrdersByLastUseThenId();
    void touchMovesLastUseOnly();
    void deleteRemovesRowAndIndex();
    void clearEmptiesHistoryAndIndex();
    void purgeRemovesExpiredEntriesOnly();
    void retentionBeyondYear9999KeepsTheEntry();
    void missingEntries_data();
    void missingEntries();
    void clipboardSettings();
    void failureRollsBack_data();
    void failureRollsBack();
    void closedRepository();
};

void ClipboardTest::recordStoresAndIndexes() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    QString error = QStringLiteral("untouched");
    // One millisecond back, so a creation time stored with millisecond precision in the same
    // millisecond still counts as not earlier.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const auto entry =
        db.repository().recordClipboardEntry(QStringLiteral("copied text"), "Editor", 7, &error);
    QVERIFY(entry.has_value());
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(entry->id > 0);
    QCOMPARE(entry->content, QStringLiteral("copied text"));
    QCOMPARE(entry->sourceApp, QStringLiteral("Editor"));
    QVERIFY(entry->createdAt >= before && entry->createdAt <= QDateTime::currentDateTimeUtc());
    QCOMPARE(entry->lastUsedAt, entry->createdAt);
    // Retention 7 sets the expiry to creation plus 7 days, stored as ISO text with milliseconds.
    QCOMPARE(entry->expiresAt, entry->createdAt.addDays(7));
    QCOMPARE(db.scalar(QStringLiteral("SELECT expires_at FROM clipboard_history")).toString(),
             entry->createdAt.addDays(7).toString(Qt::ISODateWithMs));

    // The index finds the new entry by a word of its content, under the entry's own id.
    QCOMPARE(indexHits(db, QStringLiteral("copied")), QString::number(entry->id));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
    const auto found = db.repository().findClipboardEntry(entry->id, &error);
    QVERIFY(found.has_value());
    QCOMPARE(found->content, entry->content);
    QCOMPARE(found->expiresAt, entry->expiresAt);
}

void ClipboardTest::recordWithoutRetentionOrSource() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    QString error;
    const auto entry =
        db.repository().recordClipboardEntry(QStringLiteral("kept forever"), QString(), 0, &error);
    QVERIFY2(entry.has_value(), qPrintable(error));
    QVERIFY(entry->sourceApp.isEmpty());
    // Retention 0 stores no expiry, and an empty source app is stored as NULL rather than empty
    // text.
    QVERIFY(!entry->expiresAt.isValid());
    QVERIFY(db.scalar(QStringLiteral("SELECT source_app IS NULL AND expires_at IS NULL FROM "
                                     "clipboard_history"))
                .toBool());
    // A negative period also means no expiry.
    const auto other =
        db.repository().recordClipboardEntry(QStringLiteral("other"), QString(), -3, &error);
    QVERIFY2(other.has_value(), qPrintable(error));
    QVERIFY(!other->expiresAt.isValid());
}

void ClipboardTest::recordingTheSameTextRefreshesTheRow() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    QString error;
    const auto first = repository.recordClipboardEntry(QStringLiteral("same"), "First", 7, &error);
    QVERIFY2(first.has_value(), qPrintable(error));
    // An entry in between, so at the end the refreshed "same" row has to move back ahead of it in
    // the list.
    record(repository, QStringLiteral("between"));
    nextMillisecond();

    const auto second =
        repository.recordClipboardEntry(QStringLiteral("same"), "Second", 0, &error);
    QVERIFY2(second.has_value(), qPrintable(error));
    // Recording identical text returns the existing row: same id and creation time, the first
    // source app kept, and last use moved on.
    QCOMPARE(second->id, first->id);
    QCOMPARE(second->createdAt, first->createdAt);
    QCOMPARE(second->sourceApp, QStringLiteral("First"));
    QVERIFY(second->lastUsedAt > first->lastUsedAt);
    // The expiry follows the period in force now: none.
    QVERIFY(!second->expiresAt.isValid());
    // Still two rows, and the index holds one row for "same", so the refresh added no duplicate
    // index entry.
    QCOMPARE(historyCount(db), 2);
    QCOMPARE(indexHits(db, QStringLiteral("same")), QString::number(first->id));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));

    nextMillisecond();
    const auto third =
        repository.recordClipboardEntry(QStringLiteral("same"), QString(), 3, &error);
    QVERIFY2(third.has_value(), qPrintable(error));
    // With retention 3 the expiry counts from the new last use, not from creation.
    QCOMPARE(third->expiresAt, third->lastUsedAt.addDays(3));
    QCOMPARE(repository.listClipboardEntries(&error).front().id, first->id);
}

void ClipboardTest::nearlyEqualTextsAreDifferentEntries() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // Case, a doubled space, a newline and a trailing space each make a distinct text, so matching
    // must be exact.
    const QStringList texts = {QStringLiteral("hello world"), QStringLiteral("Hello world"),
                               QStringLiteral("hello  world"), QStringLiteral("hello\nworld"),
                               QStringLiteral("hello world ")};
    QSet<qint64> ids;
    for (const QString& text : texts) {
        ids.insert(record(db.repository(), text));
    }
    // Five distinct ids, none of them 0, so each text was recorded as its own entry.
    QCOMPARE(ids.size(), texts.size());
    QVERIFY(!ids.contains(0));
    QCOMPARE(historyCount(db), int(texts.size()));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
}

void ClipboardTest::listOrdersByLastUseThenId() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    const qint64 a = record(repository, QStringLiteral("a"));
    nextMillisecond();
    const qint64 b = record(repository, QStringLiteral("b"));
    nextMillisecond();
    // Only c gets a retention and a source app, to see those fields come back through the list.
    const qint64 c = record(repository, QStringLiteral("c"), 1, QStringLiteral("App"));
    nextMillisecond();
    QString error;
    // Touching a puts it ahead of c and b, which keep their record order, newest first.
    QVERIFY2(repository.touchClipboardEntry(a, &error), qPrintable(error));
    auto entries = repository.listClipboardEntries(&error);
    QCOMPARE(entries.size(), size_t(3));
    QCOMPARE(entries[0].id, a);
    QCOMPARE(entries[1].id, c);
    QCOMPARE(entries[1].sourceApp, QStringLiteral("App"));
    QVERIFY(entries[1].expiresAt.isValid());
    QCOMPARE(entries[2].id, b);

    // Expired entries are listed until a purge; the same millisecond ties by id, newest first.
    db.exec(QStringLiteral("UPDATE clipboard_history SET last_used_at = "
                           "'2030-01-01T00:00:00.000Z', expires_at = '2000-01-01T00:00:00.000Z'"));
    entries = repository.listClipboardEntries(&error);
    QCOMPARE(entries.size(), size_t(3));
    // With equal last use the ids 3, 2 and 1 order as c, b and a.
    QCOMPARE(entries[0].id, c);
    QCOMPARE(entries[1].id, b);
    QCOMPARE(entries[2].id, a);
}

void ClipboardTest::touchMovesLastUseOnly() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    QString error;
    const auto entry = db.repository().recordClipboardEntry("touched", "App", 5, &error);
    QVERIFY2(entry.has_value(), qPrintable(error));
    nextMillisecond();
    QVERIFY2(db.repository().touchClipboardEntry(entry->id, &error), qPrintable(error));
    const auto after = db.repository().findClipboardEntry(entry->id, &error);
    QVERIFY(after.has_value());
    // A touch moves only last use; creation and the expiry set at recording stay.
    QVERIFY(after->lastUsedAt > entry->lastUsedAt);
    QCOMPARE(after->createdAt, entry->createdAt);
    QCOMPARE(after->expiresAt, entry->expiresAt);
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
}

void ClipboardTest::deleteRemovesRowAndIndex() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 gone = record(db.repository(), QStringLiteral("secret token"));
    const qint64 kept = record(db.repository(), QStringLiteral("public token"));
    QString error;
    QVERIFY2(db.repository().deleteClipboardEntry(gone, &error), qPrintable(error));
    // The deleted entry's own word leaves the index, while the word both shared still finds the
    // kept entry.
    QCOMPARE(indexHits(db, QStringLiteral("secret")), QString());
    QCOMPARE(indexHits(db, QStringLiteral("token")), QString::number(kept));
    QCOMPARE(historyCount(db), 1);
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
}

void ClipboardTest::clearEmptiesHistoryAndIndex() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    QString error = QStringLiteral("untouched");
    // Clearing an empty history succeeds and sets no error.
    QVERIFY(db.repository().clearClipboardHistory(&error));
    QCOMPARE(error, QStringLiteral("untouched"));
    record(db.repository(), QStringLiteral("first words"));
    record(db.repository(), QStringLiteral("second words"));
    QVERIFY(db.repository().clearClipboardHistory(&error));
    QCOMPARE(historyCount(db), 0);
    QCOMPARE(indexHits(db, QStringLiteral("words")), QString());
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
}

void ClipboardTest::purgeRemovesExpiredEntriesOnly() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    const qint64 noExpiry = record(repository, QStringLiteral("lasting entry"));
    const qint64 future = record(repository, QStringLiteral("future entry"), 1);
    const qint64 pastA = record(repository, QStringLiteral("past entry one"), 1);
    const qint64 pastB = record(repository, QStringLiteral("past entry two"), 1);

    QString error = QStringLiteral("untouched");
    // A purge with nothing expired must leave each row exactly as it was.
    QString before = historySnapshot(db);
    QVERIFY(repository.purgeExpiredClipboardEntries(&error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(historySnapshot(db), before);

    // One expired long ago, one a moment ago.
    db.exec(QStringLiteral("UPDATE clipboard_history SET expires_at = ? WHERE id = ?"),
            {QStringLiteral("2001-01-01T00:00:00.000Z"), pastA});
    // Expired by a single millisecond, so the purge compares against the current time and not only
    // against dates long past.
    db.exec(QStringLiteral("UPDATE clipboard_history SET expires_at = ? WHERE id = ?"),
            {QDateTime::currentDateTimeUtc().addMSecs(-1).toString(Qt::ISODateWithMs), pastB});
    QVERIFY(repository.purgeExpiredClipboardEntries(&error));
    QCOMPARE(error, QStringLiteral("untouched"));
    const auto entries = repository.listClipboardEntries(&error);
    QCOMPARE(entries.size(), size_t(2));
    // future was recorded after noExpiry, so it lists first.
    QCOMPARE(entries[0].id, future);
    QCOMPARE(entries[1].id, noExpiry);
    QCOMPARE(indexHits(db, QStringLiteral("past")), QString());
    // Index ids ascend, so noExpiry comes before future here.
    QCOMPARE(indexHits(db, QStringLiteral("entry")),
             QStringLiteral("%1,%2").arg(noExpiry).arg(future));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
}

void ClipboardTest::retentionBeyondYear9999KeepsTheEntry() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    // About 8,200 years: no stored time can say when that is, so it never expires
    // rather than being purged at once.
    const qint64 id = record(repository, QStringLiteral("kept for ages"), 3'000'000);
    QVERIFY(id > 0);
    // The expiry stays NULL rather than a time that cannot be stored, and the purge below keeps
    // the entry.
    QVERIFY(db.scalar(QStringLiteral("SELECT expires_at IS NULL FROM clipboard_history WHERE "
                                     "id = ?"),
                      {id})
                .toBool());
    QString error;
    QVERIFY(repository.purgeExpiredClipboardEntries(&error));
    QCOMPARE(repository.listClipboardEntries(&error).size(), size_t(1));
}

void ClipboardTest::missingEntries_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("touch") << "touch";
    QTest::newRow("delete") << "delete";
    QTest::newRow("find") << "find";
}

void ClipboardTest::missingEntries() {
    QFETCH(QString, operation);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // One entry exists, so id 77 is absent for each operation.
    record(db.repository(), QStringLiteral("present"));
    const QString before = historySnapshot(db);
    QString error;
    bool ok = true;
    if (operation == QLatin1String("touch")) {
        ok = db.repository().touchClipboardEntry(77, &error);
    } else if (operation == QLatin1String("delete")) {
        ok = db.repository().deleteClipboardEntry(77, &error);
    } else {
        ok = db.repository().findClipboardEntry(77, &error).has_value();
    }
    QVERIFY(!ok);
    // Each operation reports the missing id with the same message and changes nothing.
    QCOMPARE(error, QStringLiteral("Clipboard entry 77 does not exist."));
    QCOMPARE(historySnapshot(db), before);
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
}

void ClipboardTest::clipboardSettings() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    // Reads a setting's stored text straight from the settings table, bypassing the repository.
    const auto stored = [&](const char* key) {
        return db
            .scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"),
                    {QString::fromLatin1(key)})
            .toString();
    };
    QString error = QStringLiteral("untouched");
    QVERIFY(repository.setClipboardMonitoringEnabled(true, &error));
    // Monitoring is stored as the text "1" or "0".
    QCOMPARE(stored("clipboard_monitoring"), QStringLiteral("1"));
    QVERIFY(repository.isClipboardMonitoringEnabled());
    QVERIFY(repository.setClipboardMonitoringEnabled(false, &error));
    QCOMPARE(stored("clipboard_monitoring"), QStringLiteral("0"));
    QVERIFY(!repository.isClipboardMonitoringEnabled());

    QVERIFY(repository.setClipboardRetentionDays(0, &error));
    QCOMPARE(stored("clipboard_retention_days"), QStringLiteral("0"));
    QCOMPARE(repository.clipboardRetentionDays(), 0);
    QVERIFY(repository.setClipboardRetentionDays(90, &error));
    QCOMPARE(repository.clipboardRetentionDays(), 90);
    QCOMPARE(error, QStringLiteral("untouched"));

    // A negative retention is refused with its own message, and the stored 90 stays.
    QVERIFY(!repository.setClipboardRetentionDays(-1, &error));
    QCOMPARE(error, QStringLiteral("Retention days cannot be negative."));
    QCOMPARE(stored("clipboard_retention_days"), QStringLiteral("90"));

    // Written again after the seeded rows are gone: the insert side of the upsert.
    db.exec(QStringLiteral("DELETE FROM settings"));
    QVERIFY(repository.setClipboardMonitoringEnabled(true, &error));
    QVERIFY(repository.setClipboardRetentionDays(14, &error));
    // Both keys were inserted afresh, one row each.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), 2);
    QCOMPARE(repository.clipboardRetentionDays(), 14);
}

// Each row gives the statement that breaks the database, the operation to run, and the error
// context that operation must report.
void ClipboardTest::failureRollsBack_data() {
    // Entries 1 "alpha words" (retention 1 day) and 2 "beta words" exist, entry 1 expired.
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("context");

    // Builds a trigger that aborts the matching statement with 'blocked', so the repository's
    // write fails partway.
    const auto raiseOn = [](const char* when) {
        return QStringLiteral(
                   "CREATE TRIGGER sabotage %1 BEGIN SELECT RAISE(ABORT, 'blocked'); END")
            .arg(QLatin1String(when));
    };
    QTest::newRow("record: insert") << raiseOn("BEFORE INSERT ON clipboard_history") << "record new"
                                    << QStringLiteral("Clipboard insert failed");
    // With clipboard_fts gone the index step cannot be prepared, and the history insert must not
    // stay behind.
    QTest::newRow("record: index gone")
        << QStringLiteral("DROP TABLE clipboard_fts") << "record new"
        << QStringLiteral("Cannot prepare clipboard FTS indexing");
    // Recording "beta words" again takes the refresh path, an update, so an update trigger makes
    // it fail.
    QTest::newRow("record: refresh") << raiseOn("BEFORE UPDATE ON clipboard_history")
                                     << "record again" << QStringLiteral("Clipboard touch failed");
    QTest::newRow("touch") << raiseOn("BEFORE UPDATE ON clipboard_history") << "touch"
                           << QStringLiteral("Clipboard touch failed");
    QTest::newRow("delete: history row") << raiseOn("BEFORE DELETE ON clipboard_history")
                                         << "delete" << QStringLiteral("Clipboard delete failed");
    QTest::newRow("delete: index gone") << QStringLiteral("DROP TABLE clipboard_fts") << "delete"
                                        << QStringLiteral("Cannot prepare clipboard FTS delete");
    QTest::newRow("clear") << raiseOn("BEFORE DELETE ON clipboard_history") << "clear"
                           << QStringLiteral("Clipboard clear failed");
    // Both entries are expired; the trigger fails only on id 2, so the purge must also undo its
    // deletion of entry 1.
    QTest::newRow("purge: second entry")
        << raiseOn("BEFORE DELETE ON clipboard_history WHEN OLD.id = 2") << "purge"
        << QStringLiteral("Clipboard expiry delete failed");
    // Renaming the history table makes the expiry lookup fail to prepare.
    QTest::newRow("purge: lookup")
        << QStringLiteral("ALTER TABLE clipboard_history RENAME TO clipboard_gone") << "purge"
        << QStringLiteral("Cannot prepare clipboard expiry lookup");
    // The settings rows pair an aborting trigger, which fails the write, with a renamed table,
    // which fails the prepare.
    QTest::newRow("monitoring setting") << raiseOn("BEFORE UPDATE ON settings") << "monitoring"
                                        << QStringLiteral("Clipboard monitoring setting failed");
    QTest::newRow("monitoring setting: table gone")
        << QStringLiteral("ALTER TABLE settings RENAME TO settings_gone") << "monitoring"
        << QStringLiteral("Cannot prepare clipboard monitoring setting");
    QTest::newRow("retention setting") << raiseOn("BEFORE UPDATE ON settings") << "retention"
                                       << QStringLiteral("Clipboard retention setting failed");
    QTest::newRow("retention setting: table gone")
        << QStringLiteral("ALTER TABLE settings RENAME TO settings_gone") << "retention"
        << QStringLiteral("Cannot prepare clipboard retention setting");
}

void ClipboardTest::failureRollsBack() {
    QFETCH(QString, sabotage);
    QFETCH(QString, operation);
    QFETCH(QString, context);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    // A fresh database gives ids 1 and 2, which the data rows and the sabotage triggers rely on.
    QCOMPARE(record(repository, QStringLiteral("alpha words"), 1), qint64(1));
    QCOMPARE(record(repository, QStringLiteral("beta words"), 1), qint64(2));
    // Both entries expired, so a purge has two rows to delete.
    db.exec(QStringLiteral("UPDATE clipboard_history SET expires_at = '2001-01-01T00:00:00.000Z'"));
    const QString history = historySnapshot(db);
    const auto settings = [&] {
        return db
            .scalar(QStringLiteral("SELECT group_concat(key || '=' || value, ';') FROM "
                                   "(SELECT * FROM settings ORDER BY key)"))
            .toString();
    };
    const QString settingsBefore = settings();
    // Runs the row's sabotage through the test's own connection.
    db.exec(sabotage);
    // A statement that runs makes the repository's connection reload the changed
    // schema; until then a prepare still succeeds against the old one.
    repository.isClipboardMonitoringEnabled();

    QString error;
    bool ok = true;
    if (operation == QLatin1String("record new")) {
        ok = repository.recordClipboardEntry("gamma words", "App", 1, &error).has_value();
    } else if (operation == QLatin1String("record again")) {
        // Same text as entry 2, so this is a refresh rather than an insert.
        ok = repository.recordClipboardEntry("beta words", "App", 0, &error).has_value();
    } else if (operation == QLatin1String("touch")) {
        ok = repository.touchClipboardEntry(2, &error);
    } else if (operation == QLatin1String("delete")) {
        ok = repository.deleteClipboardEntry(2, &error);
    } else if (operation == QLatin1String("clear")) {
        ok = repository.clearClipboardHistory(&error);
    } else if (operation == QLatin1String("purge")) {
        ok = repository.purgeExpiredClipboardEntries(&error);
    } else if (operation == QLatin1String("monitoring")) {
        ok = repository.setClipboardMonitoringEnabled(true, &error);
    } else if (operation == QLatin1String("retention")) {
        ok = repository.setClipboardRetentionDays(3, &error);
    } else {
        QFAIL("unknown operation");
    }
    QVERIFY(!ok);
    verifyDatabaseError(error, context);

    if (sabotage.startsWith(QLatin1String("DROP TABLE clipboard_fts"))) {
        // Nothing can be checked against a dropped index; the history row alone tells.
        QCOMPARE(historySnapshot(db), history);
        return;
    }
    // Undoes the sabotage so the checks below read the real tables with no trigger in the way.
    if (sabotage.contains(QLatin1String("RENAME TO clipboard_gone"))) {
        db.exec(QStringLiteral("ALTER TABLE clipboard_gone RENAME TO clipboard_history"));
    } else if (sabotage.contains(QLatin1String("RENAME TO settings_gone"))) {
        db.exec(QStringLiteral("ALTER TABLE settings_gone RENAME TO settings"));
    } else {
        db.exec(QStringLiteral("DROP TRIGGER sabotage"));
    }
    QCOMPARE(historySnapshot(db), history);
    QCOMPARE(settings(), settingsBefore);
    // The index still finds both entries, so no index change outlived the failure.
    QCOMPARE(indexHits(db, QStringLiteral("words")), QStringLiteral("1,2"));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
    // The connection is not left inside a transaction: the next write works.
    QVERIFY2(repository.touchClipboardEntry(1, &error), qPrintable(error));
}

void ClipboardTest::closedRepository() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    record(repository, QStringLiteral("kept"));
    const QString before = historySnapshot(db);
    // Disconnected after one entry, so every call below meets the closed-database guard.
    repository.disconnect();

    // Each call is named for the failure message and returns true only when it wrongly succeeds.
    const std::vector<std::pair<const char*, std::function<bool(QString*)>>> calls = {
        {"record",
         [&](QString* e) {
             return repository.recordClipboardEntry("x", {}, 1, e).has_value();
         }},
        {"list",
         [&](QString* e) {
             // An empty list alone is not a failure; it must come with an error, so the lambda
             // returns true when entries appear or no error was set.
             const bool any = !repository.listClipboardEntries(e).empty();
             return any || e->isEmpty();
         }},
        {"touch",
         [&](QString* e) {
             return repository.touchClipboardEntry(1, e);
         }},
        {"delete",
         [&](QString* e) {
             return repository.deleteClipboardEntry(1, e);
         }},
        {"clear",
         [&](QString* e) {
             return repository.clearClipboardHistory(e);
         }},
        {"purge",
         [&](QString* e) {
             return repository.purgeExpiredClipboardEntries(e);
         }},
        {"find",
         [&](QString* e) {
             return repository.findClipboardEntry(1, e).has_value();
         }},
        {"monitoring",
         [&](QString* e) {
             return repository.setClipboardMonitoringEnabled(true, e);
         }},
        // The guard comes before the validation.
        {"retention",
         [&](QString* e) {
             return repository.setClipboardRetentionDays(-1, e);
         }},
    };
    for (const auto& [name, call] : calls) {
        QString error;
        QVERIFY2(!call(&error), name);
        QVERIFY2(error == QStringLiteral("Database is not open."), name);
    }
    // While closed, monitoring reads as off and retention as 30 days.
    QVERIFY(!repository.isClipboardMonitoringEnabled());
    QCOMPARE(repository.clipboardRetentionDays(), 30);
    // The failed calls left the row written before disconnecting untouched.
    QCOMPARE(historySnapshot(db), before);
}

// Runs the tests under a console application object, with no GUI.
QTEST_GUILESS_MAIN(ClipboardTest)
#include "tst_clipboard.moc"
