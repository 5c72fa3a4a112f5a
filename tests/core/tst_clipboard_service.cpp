/*
 * Checks the clipboard history service on a fresh temporary database for each test. It covers
 * refusal of blank text, trimming and de-duplication on record, retention-driven expiry times,
 * purging of expired entries, and repository error text passed through. init() builds the service
 * on the database's shared connection, and cleanup() tears it down service first. addExpiredEntry
 * records through the service and then rewrites expires_at with raw SQL, so a purge can be tested
 * without waiting. entryCount reads the table directly, bypassing any purge the service would run
 * first.
 */
#include "core/services/ClipboardService.h"
#include "support/TestDatabase.h"

#include <QTest>

#include <memory>
#include <optional>

using quillarium::core::models::ClipboardEntry;
using quillarium::core::services::ClipboardService;
using quillarium::tests::TestDatabase;

namespace {

// Source application name used for most record calls.
const QString kApp = QStringLiteral("Quillarium");

} // namespace

class ClipboardServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void blankContentIsRefused_data();
    void blankContentIsRefused();
    void recordStoresTrimmedTextOnce();
    void recordUsesRetention();
    void negativeRetentionMeansForever();
    void expiredEntriesArePurgedFirst();
    void failedPurge();
    void repositoryMessagesPassThrough();

private:
    qint64 addExpiredEntry(const QString& text);
    int entryCount();

    std::unique_ptr<TestDatabase> m_db;
    std::optional<ClipboardService> m_service;
};

void ClipboardServiceTest::init() {
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->open(), qPrintable(m_db->lastError()));
    m_service.emplace(m_db->shared());
}

void ClipboardServiceTest::cleanup() {
    m_service.reset();
    m_db.reset();
}

int ClipboardServiceTest::entryCount() {
    return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM clipboard_history")).toInt();
}

// Records through the service, then moves the expiry into the past.
qint64 ClipboardServiceTest::addExpiredEntry(const QString& text) {
    QString error;
    const std::optional<ClipboardEntry> entry = m_service->record(text, kApp, &error);
    if (!entry.has_value()) {
        qWarning("record: %s", qPrintable(error));
        return 0;
    }
    // One minute in the past, written as an ISO string with milliseconds.
    const QString past = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    m_db->exec(QStringLiteral("UPDATE clipboard_history SET expires_at = ? WHERE id = ?"),
               {past, entry->id});
    return entry->id;
}

void ClipboardServiceTest::blankContentIsRefused_data() {
    QTest::addColumn<QString>("content");
    // A null string, spaces only, and mixed whitespace with line breaks: each trims to nothing.
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("    ");
    QTest::newRow("blanks and line breaks") << QStringLiteral(" \n\t\r\n ");
}

void ClipboardServiceTest::blankContentIsRefused() {
    QFETCH(QString, content);
    // An expired entry is added first so the test can see that a refused record leaves it in
    // place. Blank input is rejected before any purge runs.
    const qint64 expired = addExpiredEntry(QStringLiteral("old secret"));
    QVERIFY(expired > 0);
    QString error;
    QVERIFY(!m_service->record(content, kApp, &error).has_value());
    QCOMPARE(error, QStringLiteral("Clipboard content cannot be blank."));
    // Neither stored nor purged.
    QCOMPARE(entryCount(), 1);
}

void ClipboardServiceTest::recordStoresTrimmedTextOnce() {
    QString error;
    // Outer whitespace is trimmed before storing. The second call differs only in outer
    // whitespace, so it matches the first and returns the same id instead of adding a row.
    const auto first = m_service->record(QStringLiteral("  copied text \n"), kApp, &error);
    QVERIFY2(first.has_value(), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(first->content, QStringLiteral("copied text"));
    QCOMPARE(first->sourceApp, kApp);

    const auto again = m_service->record(QStringLiteral("\tcopied text   "), kApp, &error);
    QVERIFY2(again.has_value(), qPrintable(error));
    QCOMPARE(again->id, first->id);
    QCOMPARE(entryCount(), 1);

    // Inner blanks are part of the text.
    const auto other = m_service->record(QStringLiteral("copied  text"), kApp, &error);
    QVERIFY2(other.has_value(), qPrintable(error));
    QVERIFY(other->id != first->id);

    // Both distinct entries contain "copied".
    const auto hits = m_service->search(QStringLiteral("copied"), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(hits.size(), std::size_t(2));
    QCOMPARE(m_service->entries(&error).size(), std::size_t(2));
}

void ClipboardServiceTest::recordUsesRetention() {
    QString error;
    QVERIFY2(m_service->setRetentionDays(7, &error), qPrintable(error));
    QCOMPARE(m_service->retentionDays(), 7);
    const auto kept = m_service->record(QStringLiteral("week"), kApp, &error);
    QVERIFY2(kept.has_value(), qPrintable(error));
    QVERIFY(kept->expiresAt.isValid());
    // expiresAt must be lastUsedAt plus 7 days, within 5 seconds.
    QVERIFY(qAbs(kept->lastUsedAt.addDays(7).msecsTo(kept->expiresAt)) < 5000);

    // Zero retention stores no expiry, which shows as an invalid QDateTime.
    QVERIFY2(m_service->setRetentionDays(0, &error), qPrintable(error));
    const auto unlimited = m_service->record(QStringLiteral("forever"), kApp, &error);
    QVERIFY2(unlimited.has_value(), qPrintable(error));
    QVERIFY(!unlimited->expiresAt.isValid());
}

void ClipboardServiceTest::negativeRetentionMeansForever() {
    QString error;
    // Retention defaults to 30 days. A negative value is accepted without error and stored as 0,
    // which means entries never expire.
    QCOMPARE(m_service->retentionDays(), 30);
    QVERIFY2(m_service->setRetentionDays(-3, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(m_db->scalar(QStringLiteral(
                              "SELECT value FROM settings WHERE key = 'clipboard_retention_days'"))
                 .toString(),
             QStringLiteral("0"));
    QCOMPARE(m_service->retentionDays(), 0);
}

void ClipboardServiceTest::expiredEntriesArePurgedFirst() {
    QString error;
    const auto live = m_service->record(QStringLiteral("live text"), kApp, &error);
    QVERIFY2(live.has_value(), qPrintable(error));

    // Each of listing, searching and recording purges before it works.
    addExpiredEntry(QStringLiteral("stale text"));
    auto listed = m_service->entries(&error);
    QVERIFY(error.isEmpty());
    QCOMPARE(listed.size(), std::size_t(1));
    QCOMPARE(listed.front().id, live->id);

    // The same stale text is added again because the previous purge already deleted it.
    addExpiredEntry(QStringLiteral("stale text"));
    const auto hits = m_service->search(QStringLiteral("text"), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(hits.size(), std::size_t(1));
    QCOMPARE(hits.front().entry.id, live->id);

    addExpiredEntry(QStringLiteral("stale text"));
    QVERIFY2(m_service->record(QStringLiteral("new text"), kApp, &error).has_value(),
             qPrintable(error));
    // The live and new entries remain, and the third stale row is gone. After the deletes, the
    // full-text index must still agree with the table.
    QCOMPARE(entryCount(), 2);
    QVERIFY(m_db->ftsIntegrityOk(QStringLiteral("clipboard_fts")));
}

void ClipboardServiceTest::failedPurge() {
    QString error;
    const auto kept = m_service->record(QStringLiteral("kept text"), kApp, &error);
    QVERIFY2(kept.has_value(), qPrintable(error));
    addExpiredEntry(QStringLiteral("expired text"));
    // A trigger that aborts every delete on the table makes the purge fail without changing the
    // service.
    m_db->exec(QStringLiteral("CREATE TRIGGER block_purge BEFORE DELETE ON clipboard_history "
                              "BEGIN SELECT RAISE(ABORT, 'purge blocked'); END"));
    const QString purgeFailure = QStringLiteral("Clipboard expiry delete failed: ");

    // Listing and searching stop with the purge's message.
    error.clear();
    QVERIFY(m_service->entries(&error).empty());
    QVERIFY2(error.startsWith(purgeFailure), qPrintable(error));
    error.clear();
    QVERIFY(m_service->search(QStringLiteral("text"), &error).empty());
    QVERIFY2(error.startsWith(purgeFailure), qPrintable(error));
    // Without an error to report to, the listing goes on.
    QCOMPARE(m_service->entries(nullptr).size(), std::size_t(2));

    // Recording goes on, and the purge's message is still shown.
    error.clear();
    const auto again = m_service->record(QStringLiteral("kept text"), kApp, &error);
    QVERIFY(again.has_value());
    QCOMPARE(again->id, kept->id);
    QVERIFY2(error.startsWith(purgeFailure), qPrintable(error));

    // Once the purge works again, a message left over from earlier does not
    // hide the history.
    m_db->exec(QStringLiteral("DROP TRIGGER block_purge"));
    QString stale = QStringLiteral("an earlier failure");
    const auto listed = m_service->entries(&stale);
    // Only the kept entry remains, because the expired row is finally purged.
    QCOMPARE(listed.size(), std::size_t(1));
    QCOMPARE(listed.front().id, kept->id);
}

void ClipboardServiceTest::repositoryMessagesPassThrough() {
    QString error;
    // No entry has id 77, since nothing with that id was recorded in the fresh database.
    QVERIFY(!m_service->touch(77, &error));
    QCOMPARE(error, QStringLiteral("Clipboard entry 77 does not exist."));
    QVERIFY(!m_service->remove(77, &error));
    QCOMPARE(error, QStringLiteral("Clipboard entry 77 does not exist."));
    QVERIFY(!m_service->entry(77, &error).has_value());
    QCOMPARE(error, QStringLiteral("Clipboard entry 77 does not exist."));

    error.clear();
    const auto first = m_service->record(QStringLiteral("one"), kApp, &error);
    // An empty source application is accepted and stored empty.
    const auto second = m_service->record(QStringLiteral("two"), QString(), &error);
    QVERIFY(first && second);
    QVERIFY(second->sourceApp.isEmpty());
    // After touching, first moves to the front of entries() even though second was recorded later.
    QVERIFY2(m_service->touch(first->id, &error), qPrintable(error));
    QCOMPARE(m_service->entries(&error).front().id, first->id);
    QCOMPARE(m_service->entry(second->id, &error)->content, QStringLiteral("two"));
    QVERIFY2(m_service->remove(second->id, &error), qPrintable(error));
    QCOMPARE(entryCount(), 1);
    QVERIFY2(m_service->clear(&error), qPrintable(error));
    QCOMPARE(entryCount(), 0);

    // Monitoring is off by default.
    QVERIFY(!m_service->monitoringEnabled());
    QVERIFY2(m_service->setMonitoringEnabled(true, &error), qPrintable(error));
    QVERIFY(m_service->monitoringEnabled());
    QVERIFY(error.isEmpty());
}

QTEST_MAIN(ClipboardServiceTest)
#include "tst_clipboard_service.moc"
