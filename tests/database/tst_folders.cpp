/*
 * Checks the folder operations of `SQLiteNoteRepository`: create, list, rename, re-parent and
 * delete, including validation messages and rollback on failure. Each test opens a fresh
 * `TestDatabase`, builds folders through the repository with `makeFolder`, and plants notes with
 * raw SQL through `plantNote`. `folderSnapshot` is taken before a failing call and compared
 * afterwards, to prove the call left every folder and note unchanged. In the rollback tests,
 * triggers or table renames make one statement fail. `verifyDatabaseError` then checks the context
 * prefix of the message, and the sabotage is undone before the snapshot is compared.
 */
#include "support/TestDatabase.h"

#include <QTest>

using quillarium::core::models::Folder;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::TestDatabase;

namespace {

// Every stored folder and every note's folder as one text, to show that a failed
// operation changed nothing.
QString folderSnapshot(TestDatabase& db) {
    // Rows are ordered by id so two snapshots of the same data are equal. `created_at` and
    // `updated_at` are included so that timestamp changes also show up.
    return db
               .scalar(QStringLiteral(
                   "SELECT group_concat(row, ';') FROM (SELECT id || '|' || name || '|' || "
                   "ifnull(parent_id, '-') || '|' || created_at AS row FROM folders ORDER BY id)"))
               .toString() +
           QStringLiteral(" / ") +
           db.scalar(QStringLiteral("SELECT group_concat(row, ';') FROM (SELECT id || '|' || "
                                    "ifnull(folder_id, '-') || '|' || updated_at AS row FROM notes "
                                    "ORDER BY id)"))
               .toString();
}

// Inserts directly, bypassing repository validation, with fixed `created_at` and `updated_at`
// values. Tests later check that `updated_at` survives folder deletion.
void plantNote(TestDatabase& db, qint64 id, const QVariant& folderId, const QString& type,
               const QVariant& deletedAt = {}) {
    db.exec(QStringLiteral("INSERT INTO notes (id, title, content_html, plain_text, created_at, "
                           "updated_at, deleted_at, folder_id, note_type) VALUES (?, 't', '', '', "
                           "'2024-01-01T00:00:00.000Z', '2024-01-02T00:00:00.000Z', ?, ?, ?)"),
            {id, deletedAt, folderId, type});
}

// `createFolder` fills `folder.id` on success. On failure this helper warns and returns 0, which
// later comparisons on ids would catch.
qint64 makeFolder(SQLiteNoteRepository& repository, const QString& name, qint64 parentId = 0) {
    Folder folder;
    folder.name = name;
    folder.parentId = parentId;
    QString error;
    if (!repository.createFolder(folder, &error)) {
        qWarning("createFolder failed: %s", qPrintable(error));
        return 0;
    }
    return folder.id;
}

// Exact context, the driver's text after it.
void verifyDatabaseError(const QString& error, const QString& context) {
    // For example, context `Folder rename failed` must be followed by `: ` and at least one more
    // character of driver text.
    QVERIFY2(error.startsWith(context + QStringLiteral(": ")) && error.size() > context.size() + 2,
             qPrintable(error));
}

} // namespace

class FoldersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createTrimsNameAndStoresTopLevelAsNull();
    void createUnderExistingParent();
    void createRejects_data();
    void createRejects();
    void listOrdersByNameIgnoringCaseThenId();
    void rename();
    void setParent_data();
    void setParent();
    void parentLoopsAreAccepted();
    void deleteReleasesNotesAndChildren();
    void deleteRejects_data();
    void deleteRejects();
    void failedStatementRollsBack_data();
    void failedStatementRollsBack();
    void closedRepositoryRefusesEverything();
};

void FoldersTest::createTrimsNameAndStoresTopLevelAsNull() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    Folder folder;
    // Leading spaces and a trailing tab are trimmed, so the stored name is `Work`.
    folder.name = QStringLiteral("  Work \t");
    QString error = QStringLiteral("untouched");
    // One millisecond of slack keeps the range check true when `createdAt` falls in the same
    // millisecond as `before`.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QVERIFY(db.repository().createFolder(folder, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(folder.id > 0);
    QCOMPARE(folder.name, QStringLiteral("Work"));
    QVERIFY(folder.createdAt >= before && folder.createdAt <= QDateTime::currentDateTimeUtc());
    QCOMPARE(db.scalar(QStringLiteral("SELECT name FROM folders WHERE id = ?"), {folder.id}),
             QVariant(QStringLiteral("Work")));
    QVERIFY(
        db.scalar(QStringLiteral("SELECT parent_id IS NULL FROM folders WHERE id = ?"), {folder.id})
            .toBool());
    const QString stored =
        db.scalar(QStringLiteral("SELECT created_at FROM folders WHERE id = ?"), {folder.id})
            .toString();
    QCOMPARE(stored, folder.createdAt.toString(Qt::ISODateWithMs));
    // The pattern yyyy-MM-ddTHH:mm:ss.zzzZ is 24 characters long, so the value is stored in UTC
    // with milliseconds and a `Z` suffix.
    QCOMPARE(stored.size(), 24);

    const auto folders = db.repository().listFolders(&error);
    QCOMPARE(folders.size(), size_t(1));
    QCOMPARE(folders[0].id, folder.id);
    QCOMPARE(folders[0].name, QStringLiteral("Work"));
    // A `NULL` `parent_id` reads back as parent id 0.
    QCOMPARE(folders[0].parentId, qint64(0));
    QCOMPARE(folders[0].createdAt, folder.createdAt);
}

void FoldersTest::createUnderExistingParent() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 parent = makeFolder(db.repository(), QStringLiteral("Parent"));
    const qint64 child = makeFolder(db.repository(), QStringLiteral("Child"), parent);
    QVERIFY(child > parent);
    QCOMPARE(db.scalar(QStringLiteral("SELECT parent_id FROM folders WHERE id = ?"), {child})
                 .toLongLong(),
             parent);
}

void FoldersTest::createRejects_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("parentId");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank name") << QStringLiteral(" \t ") << qint64(0)
                                << QStringLiteral("Folder name cannot be blank.");
    // An empty name with parent -1 still reports the blank name, so the name is checked before the
    // parent.
    QTest::newRow("blank name before bad parent")
        << QString() << qint64(-1) << QStringLiteral("Folder name cannot be blank.");
    QTest::newRow("negative parent")
        << QStringLiteral("A") << qint64(-1) << QStringLiteral("Invalid parent folder id.");
    QTest::newRow("missing parent") << QStringLiteral("A") << qint64(999)
                                    << QStringLiteral("Parent folder 999 does not exist.");
}

void FoldersTest::createRejects() {
    QFETCH(QString, name);
    QFETCH(qint64, parentId);
    QFETCH(QString, message);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    Folder folder;
    folder.name = name;
    folder.parentId = parentId;
    QString error;
    QVERIFY(!db.repository().createFolder(folder, &error));
    QCOMPARE(error, message);
    // A rejected create leaves the caller's `Folder` untouched: id 0 and an invalid `createdAt`.
    QCOMPARE(folder.id, qint64(0));
    QVERIFY(!folder.createdAt.isValid());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM folders")).toInt(), 0);
    // A null error pointer is allowed.
    QVERIFY(!db.repository().createFolder(folder, nullptr));
}

void FoldersTest::listOrdersByNameIgnoringCaseThenId() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // The ids are gamma=1, alpha=2, Beta=3, alpha=4. A case-sensitive order would put `Beta`
    // first, since `B` sorts before `a`. Case-insensitive order gives alpha 2, alpha 4, Beta,
    // gamma, with the duplicate names broken by id.
    const qint64 gamma = makeFolder(db.repository(), QStringLiteral("gamma"));
    const qint64 secondAlpha = makeFolder(db.repository(), QStringLiteral("alpha"));
    const qint64 beta = makeFolder(db.repository(), QStringLiteral("Beta"), gamma);
    const qint64 thirdAlpha = makeFolder(db.repository(), QStringLiteral("alpha"));
    QString error;
    const auto folders = db.repository().listFolders(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(folders.size(), size_t(4));
    QCOMPARE(folders[0].id, secondAlpha);
    QCOMPARE(folders[1].id, thirdAlpha);
    QCOMPARE(folders[2].id, beta);
    QCOMPARE(folders[2].name, QStringLiteral("Beta"));
    QCOMPARE(folders[2].parentId, gamma);
    QCOMPARE(folders[3].id, gamma);
}

void FoldersTest::rename() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 id = makeFolder(db.repository(), QStringLiteral("Old"));
    QString error;
    QVERIFY(db.repository().renameFolder(id, QStringLiteral("  New name "), &error));
    QCOMPARE(db.scalar(QStringLiteral("SELECT name FROM folders WHERE id = ?"), {id}),
             QVariant(QStringLiteral("New name")));

    // Both failed renames below must leave the folder exactly as the successful rename did.
    const QString before = folderSnapshot(db);
    QVERIFY(!db.repository().renameFolder(id, QStringLiteral("   "), &error));
    QCOMPARE(error, QStringLiteral("Folder name cannot be blank."));
    // A trimmed, non-blank name passes the blank check, so the missing id produces this message
    // instead.
    QVERIFY(!db.repository().renameFolder(42, QStringLiteral("Other"), &error));
    QCOMPARE(error, QStringLiteral("Folder 42 does not exist."));
    QCOMPARE(folderSnapshot(db), before);
}

void FoldersTest::setParent_data() {
    // Folders 1, 2 and 3 exist; 3 starts under 1.
    QTest::addColumn<qint64>("folderId");
    QTest::addColumn<qint64>("parentId");
    QTest::addColumn<QString>("message"); // empty: success
    // A null `storedParent` expects `parent_id IS NULL`; failure rows do not use it.
    QTest::addColumn<QVariant>("storedParent");
    QTest::newRow("under another") << qint64(2) << qint64(1) << QString() << QVariant(1);
    // Parent 0 means top level and is stored as `NULL`.
    QTest::newRow("to top level") << qint64(3) << qint64(0) << QString() << QVariant();
    // Folder 5 does not exist, yet the self-parent message wins, so this check comes before the
    // existence lookups.
    QTest::newRow("own parent") << qint64(5) << qint64(5)
                                << QStringLiteral("A folder cannot be its own parent.")
                                << QVariant();
    QTest::newRow("folder id 0") << qint64(0) << qint64(1) << QStringLiteral("Invalid folder id.")
                                 << QVariant();
    // A negative parent reports `Invalid folder id.`, unlike `createFolder`, which reports an
    // invalid parent folder id.
    QTest::newRow("parent -1") << qint64(2) << qint64(-1) << QStringLiteral("Invalid folder id.")
                               << QVariant();
    QTest::newRow("missing parent")
        << qint64(2) << qint64(999) << QStringLiteral("Parent folder 999 does not exist.")
        << QVariant();
    QTest::newRow("missing folder")
        << qint64(77) << qint64(1) << QStringLiteral("Folder 77 does not exist.") << QVariant();
}

void FoldersTest::setParent() {
    QFETCH(qint64, folderId);
    QFETCH(qint64, parentId);
    QFETCH(QString, message);
    QFETCH(QVariant, storedParent);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // On a fresh database, ids start at 1; the data rows depend on these exact ids.
    QCOMPARE(makeFolder(db.repository(), QStringLiteral("one")), qint64(1));
    QCOMPARE(makeFolder(db.repository(), QStringLiteral("two")), qint64(2));
    QCOMPARE(makeFolder(db.repository(), QStringLiteral("three"), 1), qint64(3));
    const QString before = folderSnapshot(db);
    QString error;
    const bool ok = db.repository().setFolderParent(folderId, parentId, &error);
    if (message.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(error, QString());
        const QVariant stored =
            db.scalar(QStringLiteral("SELECT parent_id FROM folders WHERE id = ?"), {folderId});
        // Nullness is compared first because a null `QVariant` would convert to 0 and hide a
        // `NULL` versus 0 mismatch.
        QCOMPARE(stored.isNull(), storedParent.isNull());
        if (!storedParent.isNull()) {
            QCOMPARE(stored.toLongLong(), storedParent.toLongLong());
        }
    } else {
        QVERIFY(!ok);
        QCOMPARE(error, message);
        QCOMPARE(folderSnapshot(db), before);
    }
}

// No cycle check exists: A under B and B under A are both accepted. `listFolders` returns A then B
// by name.
void FoldersTest::parentLoopsAreAccepted() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 a = makeFolder(db.repository(), QStringLiteral("A"));
    const qint64 b = makeFolder(db.repository(), QStringLiteral("B"), a);
    QString error;
    QVERIFY2(db.repository().setFolderParent(a, b, &error), qPrintable(error));
    const auto folders = db.repository().listFolders(&error);
    QCOMPARE(folders.size(), size_t(2));
    QCOMPARE(folders[0].parentId, b);
    QCOMPARE(folders[1].parentId, a);
}

// Notes 1–3 sit in `doomed`. They include a deleted one and a `scratchpad` type, and all three
// must be released to `NULL`. Note 4 in the child folder and note 5 in `other` must keep their
// folders.
void FoldersTest::deleteReleasesNotesAndChildren() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 doomed = makeFolder(db.repository(), QStringLiteral("Doomed"));
    const qint64 child = makeFolder(db.repository(), QStringLiteral("Child"), doomed);
    const qint64 grandchild = makeFolder(db.repository(), QStringLiteral("Grandchild"), child);
    const qint64 other = makeFolder(db.repository(), QStringLiteral("Other"));
    plantNote(db, 1, doomed, QStringLiteral("note"));
    plantNote(db, 2, doomed, QStringLiteral("note"), QStringLiteral("2024-01-03T00:00:00.000Z"));
    plantNote(db, 3, doomed, QStringLiteral("scratchpad"));
    plantNote(db, 4, child, QStringLiteral("note"));
    plantNote(db, 5, other, QStringLiteral("note"));

    QString error;
    QVERIFY2(db.repository().deleteFolder(doomed, &error), qPrintable(error));
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM folders WHERE id = ?"), {doomed}).toInt(),
        0);
    // Exactly notes 1, 2 and 3 end up with no folder, whatever their type or deleted state.
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE folder_id IS NULL")).toInt(), 3);
    QCOMPARE(db.scalar(QStringLiteral("SELECT folder_id FROM notes WHERE id = 4")).toLongLong(),
             child);
    QCOMPARE(db.scalar(QStringLiteral("SELECT folder_id FROM notes WHERE id = 5")).toLongLong(),
             other);
    // Releasing a note is not an edit of it.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE updated_at = "
                                      "'2024-01-02T00:00:00.000Z'"))
                 .toInt(),
             5);
    // The direct child moves to top level, while the grandchild keeps its parent. So only the
    // deleted folder's immediate children are re-parented.
    QVERIFY(db.scalar(QStringLiteral("SELECT parent_id IS NULL FROM folders WHERE id = ?"), {child})
                .toBool());
    QCOMPARE(db.scalar(QStringLiteral("SELECT parent_id FROM folders WHERE id = ?"), {grandchild})
                 .toLongLong(),
             child);
}

void FoldersTest::deleteRejects_data() {
    QTest::addColumn<qint64>("folderId");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("Invalid folder id.");
    QTest::newRow("negative") << qint64(-3) << QStringLiteral("Invalid folder id.");
    QTest::newRow("missing") << qint64(999) << QStringLiteral("Folder 999 does not exist.");
}

void FoldersTest::deleteRejects() {
    QFETCH(qint64, folderId);
    QFETCH(QString, message);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    makeFolder(db.repository(), QStringLiteral("Kept"));
    // Left-over references to the missing folder, planted without foreign key checks:
    // the cleanup statements do touch them, so only a rollback keeps them.
    db.exec(QStringLiteral("INSERT INTO folders (id, name, parent_id, created_at) VALUES (50, "
                           "'Orphan', 999, '2024-01-01T00:00:00.000Z')"));
    // This note points at folder 999, the id used by the "missing" row.
    plantNote(db, 1, 999, QStringLiteral("note"));
    const QString before = folderSnapshot(db);
    QString error;
    QVERIFY(!db.repository().deleteFolder(folderId, &error));
    QCOMPARE(error, message);
    QCOMPARE(folderSnapshot(db), before);
}

void FoldersTest::failedStatementRollsBack_data() {
    // Folder 1 holds note 1 and has child 2; folder 3 stands alone.
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("context");

    // A `RAISE(ABORT)` trigger makes one specific `UPDATE` fail while every other statement runs
    // normally.
    const QString blockNoteRelease = QStringLiteral(
        "CREATE TRIGGER sabotage BEFORE UPDATE OF folder_id ON notes BEGIN SELECT RAISE(ABORT, "
        "'blocked'); END");
    const QString blockParentChange = QStringLiteral(
        "CREATE TRIGGER sabotage BEFORE UPDATE OF parent_id ON folders BEGIN SELECT RAISE(ABORT, "
        "'blocked'); END");
    QTest::newRow("delete: note cleanup")
        << blockNoteRelease << "delete" << QStringLiteral("Folder note cleanup failed");
    QTest::newRow("delete: child cleanup")
        << blockParentChange << "delete" << QStringLiteral("Child folder cleanup failed");
    QTest::newRow("delete: deletion")
        << QStringLiteral("CREATE TRIGGER sabotage BEFORE DELETE ON folders BEGIN SELECT "
                          "RAISE(ABORT, 'blocked'); END")
        << "delete" << QStringLiteral("Folder deletion failed");
    // With `notes` renamed, preparing the note cleanup fails, rather than executing it.
    QTest::newRow("delete: notes table gone")
        << QStringLiteral("ALTER TABLE notes RENAME TO notes_gone") << "delete"
        << QStringLiteral("Cannot prepare folder note cleanup");
    QTest::newRow("create: insert")
        << QStringLiteral("CREATE TRIGGER sabotage BEFORE INSERT ON folders BEGIN SELECT "
                          "RAISE(ABORT, 'blocked'); END")
        << "create" << QStringLiteral("Folder creation failed");
    // The parent lookup only runs when `parentId` is set, hence the separate "create under 1"
    // operation.
    QTest::newRow("create: parent lookup")
        << QStringLiteral("ALTER TABLE folders RENAME TO folders_gone") << "create under 1"
        << QStringLiteral("Cannot prepare parent folder lookup");
    QTest::newRow("rename")
        << QStringLiteral("CREATE TRIGGER sabotage BEFORE UPDATE OF name ON folders BEGIN SELECT "
                          "RAISE(ABORT, 'blocked'); END")
        << "rename" << QStringLiteral("Folder rename failed");
    // Moving folder 3 under 1 fires the `parent_id` trigger.
    QTest::newRow("re-parent") << blockParentChange << "reparent"
                               << QStringLiteral("Folder parent update failed");
}

void FoldersTest::failedStatementRollsBack() {
    QFETCH(QString, sabotage);
    QFETCH(QString, operation);
    QFETCH(QString, context);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    makeFolder(db.repository(), QStringLiteral("Parent"));
    // These ids come out as 1, 2 and 3, matching the layout the data function describes.
    makeFolder(db.repository(), QStringLiteral("Child"), 1);
    makeFolder(db.repository(), QStringLiteral("Alone"));
    plantNote(db, 1, 1, QStringLiteral("note"));
    const QString before = folderSnapshot(db);
    db.exec(sabotage);
    // A statement that runs makes the repository's connection reload the changed
    // schema; until then a prepare still succeeds against the old one.
    db.repository().isClipboardMonitoringEnabled();

    SQLiteNoteRepository& repository = db.repository();
    QString error;
    bool ok = true;
    Folder folder;
    folder.name = QStringLiteral("New");
    if (operation == QLatin1String("delete")) {
        ok = repository.deleteFolder(1, &error);
    } else if (operation == QLatin1String("create")) {
        ok = repository.createFolder(folder, &error);
    } else if (operation == QLatin1String("create under 1")) {
        folder.parentId = 1;
        ok = repository.createFolder(folder, &error);
    } else if (operation == QLatin1String("rename")) {
        ok = repository.renameFolder(1, QStringLiteral("Renamed"), &error);
    } else if (operation == QLatin1String("reparent")) {
        ok = repository.setFolderParent(3, 1, &error);
    } else {
        QFAIL("unknown operation");
    }
    QVERIFY(!ok);
    verifyDatabaseError(error, context);
    // Even when the insert itself is aborted, the caller's `Folder` gets no id.
    QCOMPARE(folder.id, qint64(0));

    // Undo the sabotage the same way it was done, then compare.
    if (sabotage.contains(QLatin1String("RENAME TO notes_gone"))) {
        // Renaming the table back restores it under its original name, as the snapshot query
        // expects.
        db.exec(QStringLiteral("ALTER TABLE notes_gone RENAME TO notes"));
    } else if (sabotage.contains(QLatin1String("RENAME TO folders_gone"))) {
        db.exec(QStringLiteral("ALTER TABLE folders_gone RENAME TO folders"));
    } else {
        db.exec(QStringLiteral("DROP TRIGGER sabotage"));
    }
    // Equality means every statement of the operation that ran before the failing one was rolled
    // back.
    QCOMPARE(folderSnapshot(db), before);
    // The connection is not left inside a transaction: the next write works.
    QVERIFY2(repository.renameFolder(3, QStringLiteral("Still works"), &error), qPrintable(error));
}

void FoldersTest::closedRepositoryRefusesEverything() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    makeFolder(db.repository(), QStringLiteral("Kept"));
    const QString before = folderSnapshot(db);
    SQLiteNoteRepository& repository = db.repository();
    repository.disconnect();
    const QString closed = QStringLiteral("Database is not open.");

    // Invalid arguments too: the guard comes first.
    Folder folder;
    QString error;
    // A default `Folder` has a blank name, yet the closed message is reported.
    QVERIFY(!repository.createFolder(folder, &error));
    QCOMPARE(error, closed);
    error.clear();
    // A closed repository makes `listFolders` return an empty list and set the error.
    QVERIFY(repository.listFolders(&error).empty());
    QCOMPARE(error, closed);
    error.clear();
    QVERIFY(!repository.renameFolder(1, QString(), &error));
    QCOMPARE(error, closed);
    error.clear();
    // Both ids here are invalid, which shows the closed check runs before argument validation.
    QVERIFY(!repository.setFolderParent(0, -1, &error));
    QCOMPARE(error, closed);
    error.clear();
    QVERIFY(!repository.deleteFolder(0, &error));
    QCOMPARE(error, closed);
    // None of the refused calls changed any folder or note.
    QCOMPARE(folderSnapshot(db), before);
}

QTEST_GUILESS_MAIN(FoldersTest)
#include "tst_folders.moc"
