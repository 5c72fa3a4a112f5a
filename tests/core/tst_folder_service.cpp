/*
 * Tests FolderService against a fresh test database for every test function. It checks that names
 * are trimmed before they are stored, that blank names are refused with a fixed message, and that
 * repository errors reach the caller unchanged. Before each test, init opens a TestDatabase and
 * builds the service over its shared handle; cleanup destroys the service before the database it
 * uses. Results are checked both through the service's own listing and by raw SQL on the folders
 * table.
 */
#include "core/services/FolderService.h"
#include "support/TestDatabase.h"

#include <QTest>

#include <memory>
#include <optional>

using quillarium::core::models::Folder;
using quillarium::core::services::FolderService;
using quillarium::tests::TestDatabase;

class FolderServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void createTrimsAndFiles_data();
    void createTrimsAndFiles();
    void blankNamesAreRefused_data();
    void blankNamesAreRefused();
    void renameTrims();
    void repositoryMessagesPassThrough();

private:
    int folderCount();

    std::unique_ptr<TestDatabase> m_db;
    // Held in an optional so it can be built in init once the database is open, and reset before
    // the database in cleanup.
    std::optional<FolderService> m_service;
};

void FolderServiceTest::init() {
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->open(), qPrintable(m_db->lastError()));
    m_service.emplace(m_db->shared());
}

void FolderServiceTest::cleanup() {
    m_service.reset();
    m_db.reset();
}

// Counts the rows directly, so a refused call can be shown to leave nothing behind.
int FolderServiceTest::folderCount() {
    return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM folders")).toInt();
}

void FolderServiceTest::createTrimsAndFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("underParent");
    QTest::addColumn<qint64>("parentId");
    QTest::addColumn<QString>("storedName");
    // For the row under a parent, parentId is overwritten in the test with the id of a freshly
    // created parent folder, because ids are only known after insertion. A negative parent id is
    // treated as top level.
    QTest::newRow("top level") << QStringLiteral("Work") << false << qint64(0)
                               << QStringLiteral("Work");
    QTest::newRow("blanks around the name")
        << QStringLiteral("  Work \t") << false << qint64(0) << QStringLiteral("Work");
    QTest::newRow("negative parent is top level")
        << QStringLiteral("Loose") << false << qint64(-7) << QStringLiteral("Loose");
    QTest::newRow("under a parent")
        << QStringLiteral(" Child") << true << qint64(0) << QStringLiteral("Child");
}

void FolderServiceTest::createTrimsAndFiles() {
    QFETCH(QString, name);
    QFETCH(bool, underParent);
    QFETCH(qint64, parentId);
    QFETCH(QString, storedName);
    QString error;
    if (underParent) {
        Folder parent;
        QVERIFY2(m_service->createFolder(QStringLiteral("Parent"), 0, parent, &error),
                 qPrintable(error));
        parentId = parent.id;
    }
    Folder folder;
    QVERIFY2(m_service->createFolder(name, parentId, folder, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(folder.id > 0);
    QVERIFY(folder.createdAt.isValid());
    QCOMPARE(folder.name, storedName);
    // A top-level folder reports parentId 0 whatever value was passed, so the negative row expects
    // 0 rather than -7.
    const qint64 expectedParent = underParent ? parentId : 0;
    QCOMPARE(folder.parentId, expectedParent);

    const QVariant storedParent =
        m_db->scalar(QStringLiteral("SELECT parent_id FROM folders WHERE id = ?"), {folder.id});
    // A top-level folder stores SQL NULL in parent_id, not 0. A child stores a non-null parent id.
    QCOMPARE(storedParent.isNull(), !underParent);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT name FROM folders WHERE id = ?"), {folder.id})
                 .toString(),
             storedName);
}

void FolderServiceTest::blankNamesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("tabs and line breaks") << QStringLiteral("\t\n \r\n");
}

// The name is set beforehand so the test can show that a refused create resets the output folder
// to an empty name and id 0, instead of leaving it as it was.
void FolderServiceTest::blankNamesAreRefused() {
    QFETCH(QString, name);
    QString error;
    Folder folder;
    folder.name = QStringLiteral("previous");
    QVERIFY(!m_service->createFolder(name, 0, folder, &error));
    QCOMPARE(error, QStringLiteral("Folder name cannot be blank."));
    QCOMPARE(folder.name, QString());
    QCOMPARE(folder.id, 0);
    QCOMPARE(folderCount(), 0);

    Folder existing;
    QVERIFY2(m_service->createFolder(QStringLiteral("Keep"), 0, existing, &error),
             qPrintable(error));
    error.clear();
    // Renaming to a blank name fails with the same message, and listing afterwards still shows the
    // one folder under its old name.
    QVERIFY(!m_service->renameFolder(existing.id, name, &error));
    QCOMPARE(error, QStringLiteral("Folder name cannot be blank."));
    const auto folders = m_service->folders(&error);
    QCOMPARE(folders.size(), std::size_t(1));
    QCOMPARE(folders.front().name, QStringLiteral("Keep"));
}

void FolderServiceTest::renameTrims() {
    QString error;
    Folder folder;
    QVERIFY2(m_service->createFolder(QStringLiteral("Draft"), 0, folder, &error),
             qPrintable(error));
    // Surrounding blanks are trimmed on rename just as on create, so "  Final  " is stored as
    // "Final".
    QVERIFY2(m_service->renameFolder(folder.id, QStringLiteral("  Final  "), &error),
             qPrintable(error));
    const auto folders = m_service->folders(&error);
    QCOMPARE(folders.size(), std::size_t(1));
    QCOMPARE(folders.front().name, QStringLiteral("Final"));
}

// Each refusal must carry the repository's own message, with the offending id filled in. Ids 999,
// 41 and 42 name no folder, because the table starts empty.
void FolderServiceTest::repositoryMessagesPassThrough() {
    QString error;
    Folder orphan;
    QVERIFY(!m_service->createFolder(QStringLiteral("Orphan"), 999, orphan, &error));
    QCOMPARE(error, QStringLiteral("Parent folder 999 does not exist."));
    QCOMPARE(folderCount(), 0);

    QVERIFY(!m_service->renameFolder(41, QStringLiteral("x"), &error));
    QCOMPARE(error, QStringLiteral("Folder 41 does not exist."));
    QVERIFY(!m_service->deleteFolder(42, &error));
    QCOMPARE(error, QStringLiteral("Folder 42 does not exist."));

    Folder a;
    Folder b;
    QVERIFY2(m_service->createFolder(QStringLiteral("A"), 0, a, &error), qPrintable(error));
    QVERIFY2(m_service->createFolder(QStringLiteral("B"), 0, b, &error), qPrintable(error));
    // A folder made its own parent is refused. Moving A under B succeeds.
    QVERIFY(!m_service->setFolderParent(a.id, a.id, &error));
    QCOMPARE(error, QStringLiteral("A folder cannot be its own parent."));
    QVERIFY2(m_service->setFolderParent(a.id, b.id, &error), qPrintable(error));
    // Deleting the parent B leaves A in place and moves it back to top level, so its parentId
    // reads 0.
    QVERIFY2(m_service->deleteFolder(b.id, &error), qPrintable(error));
    const auto folders = m_service->folders(&error);
    QCOMPARE(folders.size(), std::size_t(1));
    QCOMPARE(folders.front().id, a.id);
    QCOMPARE(folders.front().parentId, 0);

    // Once the repository is disconnected, listing returns an empty vector and sets the not-open
    // message in the error out-parameter.
    m_db->repository().disconnect();
    error.clear();
    QVERIFY(m_service->folders(&error).empty());
    QCOMPARE(error, QStringLiteral("Database is not open."));
}

QTEST_MAIN(FolderServiceTest)
#include "tst_folder_service.moc"
