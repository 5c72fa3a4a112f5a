/*
 * Tests SecurityService's app lock: the password hash, the salt and hash kept as settings rows,
 * the copy kept in the platform secure store, the in-memory locked flag, and the lock-related
 * preferences. Run without a sandbox role, initTestCase asks runInSandbox to run the tests again
 * in a fresh keyring, then once more with no session bus for passwordWithoutSecureStore alone, and
 * skips itself. In the keyring sandbox, init and cleanup delete the store entry around every test;
 * init also opens a fresh database and builds the service on it. Tests read the settings table
 * directly through storedHex and the database helpers, and the store through readCopy.
 */
#include "core/services/SecurityService.h"
#include "platform/SecretServiceSandbox.h"
#include "platform/SecureStore.h"
#include "support/TestDatabase.h"

#include <QTest>

#include <memory>
#include <optional>

using quillarium::core::services::SecurityService;
using quillarium::platform::SecureStoreReadStatus;
using quillarium::tests::runInSandbox;
using quillarium::tests::Sandbox;
using quillarium::tests::sandboxRole;
using quillarium::tests::TestDatabase;

namespace {

// Bytes 0 through 15, a fixed 16-byte salt, so known answers can be reproduced and a single byte
// can be altered in deriveHashProperties.
QByteArray countingSalt() {
    QByteArray salt;
    for (char i = 0; i < 16; ++i) {
        salt.append(i);
    }
    return salt;
}

// The store's copy of the credential, or what went wrong reading it.
SecureStoreReadStatus readCopy(QByteArray* data) {
    QString error;
    const SecureStoreReadStatus status =
        quillarium::platform::secureStoreReadEntry(SecurityService::SecureStoreKey, data, &error);
    // Only a read error is logged; NotFound and Found are ordinary results that callers compare
    // against.
    if (status == SecureStoreReadStatus::Failed) {
        qWarning("secure store read failed: %s", qPrintable(error));
    }
    return status;
}

} // namespace

class SecurityServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void deriveHashKnownAnswers_data();
    void deriveHashKnownAnswers();
    void deriveHashProperties();
    void freshDatabaseHasNoLock();
    void setPasswordStoresSaltAndHashOnly();
    void emptyPasswordIsRefused();
    void newSaltEveryTime();
    void lockAndUnlock();
    void eachCopyHasItsOwnLockedFlag();
    void removeLockUnlocksAndForgets();
    void storedHashMustMatchExactly_data();
    void storedHashMustMatchExactly();
    void halfACredentialIsNoLock_data();
    void halfACredentialIsNoLock();
    void storageFailuresLoseNothing();
    void preferencesPassThrough();
    void passwordWithoutSecureStore();

private:
    // Reads a settings row's value as Latin-1 bytes, which for the lock keys is the hex text that
    // was stored.
    QByteArray storedHex(const QString& key);

    std::unique_ptr<TestDatabase> m_db;
    // Optional so init can build it after the database opens and cleanup can drop it first.
    std::optional<SecurityService> m_service;
};

// Role names handed to runInSandbox and compared with sandboxRole() to tell which sandbox this
// process is running in.
const QString kKeyringRole = QStringLiteral("security");
const QString kNoStoreRole = QStringLiteral("security-no-store");

void SecurityServiceTest::initTestCase() {
    // The tests write and delete the app lock's entry of the secure store, so
    // they run again in a keyring of their own, where nothing else does.
    if (sandboxRole().isEmpty()) {
        QString failure = runInSandbox(Sandbox::FreshKeyring, kKeyringRole);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = runInSandbox(Sandbox::NoSessionBus, kNoStoreRole,
                               QStringLiteral("passwordWithoutSecureStore"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // QSKIP in initTestCase skips every test of this process; the outcome comes from the
        // sandboxed runs checked just above.
        QSKIP("The tests ran above, in sandboxes of their own.");
    }
    if (sandboxRole() == kKeyringRole) {
        // Inside the keyring sandbox the store must be reachable, or the Found checks of the store
        // copy could not pass.
        QVERIFY(quillarium::platform::secureStoreAvailable());
    }
}

void SecurityServiceTest::init() {
    if (sandboxRole() == kKeyringRole) {
        // Gives every test an empty store entry; the first test in a fresh keyring shows removal
        // returns true even when there is nothing to remove.
        QVERIFY(quillarium::platform::secureStoreRemove(SecurityService::SecureStoreKey));
    }
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->open(), qPrintable(m_db->lastError()));
    m_service.emplace(m_db->shared());
}

void SecurityServiceTest::cleanup() {
    m_service.reset();
    m_db.reset();
    if (sandboxRole() == kKeyringRole) {
        // The result is ignored here; the next init checks it again before its test starts.
        quillarium::platform::secureStoreRemove(SecurityService::SecureStoreKey);
    }
}

QByteArray SecurityServiceTest::storedHex(const QString& key) {
    return m_db->scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key})
        .toString()
        .toLatin1();
}

void SecurityServiceTest::deriveHashKnownAnswers_data() {
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("hex");
    // Computed independently: salt + UTF-8 password, then 10,000 rounds of
    // SHA-256 over (previous bytes, salt, decimal round number).
    QTest::newRow("ASCII") << countingSalt() << QStringLiteral("correct horse")
                           << QByteArray("3fef4f6f8b7c1d12ada05e7ce5c99ebb"
                                         "1307c5a0e4960a6a219a550103706898");
    QTest::newRow("non-ASCII as UTF-8") << countingSalt() << QStringLiteral("Grüße")
                                        << QByteArray("6ae9827e0f17dff7006a40455b0aa656"
                                                      "6488344feb08314c33b938a61e8e9193");
    // Both the salt and the password may be empty, and a hash is still defined for them.
    QTest::newRow("nothing at all") << QByteArray() << QString()
                                    << QByteArray("048030420626acfa510072b6d9ebbb6f"
                                                  "90699d629add06c2b4f4a6f0c219a7e4");
}

void SecurityServiceTest::deriveHashKnownAnswers() {
    QFETCH(QByteArray, salt);
    QFETCH(QString, password);
    QFETCH(QByteArray, hex);
    // Compared as hex so a mismatch prints readable text.
    QCOMPARE(SecurityService::deriveHash(salt, password).toHex(), hex);
}

// The hash is 32 bytes, the same for the same inputs, and changes when either one salt byte or one
// trailing space in the password changes.
void SecurityServiceTest::deriveHashProperties() {
    const QByteArray salt = countingSalt();
    QByteArray otherSalt = salt;
    otherSalt[15] = 'x';
    const QByteArray hash = SecurityService::deriveHash(salt, QStringLiteral("pw"));
    QCOMPARE(hash.size(), 32);
    QCOMPARE(SecurityService::deriveHash(salt, QStringLiteral("pw")), hash);
    QVERIFY(SecurityService::deriveHash(otherSalt, QStringLiteral("pw")) != hash);
    QVERIFY(SecurityService::deriveHash(salt, QStringLiteral("pw ")) != hash);
}

// Without a stored credential lock() does nothing, unlock accepts any password, and verifyPassword
// rejects every password, the empty one included.
void SecurityServiceTest::freshDatabaseHasNoLock() {
    QVERIFY(!m_service->hasLock());
    QVERIFY(!m_service->isLocked());
    m_service->lock();
    QVERIFY(!m_service->isLocked());
    QString error;
    QVERIFY(m_service->unlock(QStringLiteral("anything"), &error));
    QVERIFY(error.isEmpty());
    QVERIFY(!m_service->verifyPassword(QString()));
    QVERIFY(!m_service->verifyPassword(QStringLiteral("anything")));
}

// The password mixes symbols and non-ASCII letters; after setting it, the service is still
// unlocked and only the exact password verifies.
void SecurityServiceTest::setPasswordStoresSaltAndHashOnly() {
    const QString password = QStringLiteral("Tr0ub4dor & Grüße");
    QString error;
    QVERIFY2(m_service->setLockPassword(password, &error), qPrintable(error));
    QVERIFY(m_service->hasLock());
    QVERIFY(!m_service->isLocked());
    QVERIFY(m_service->verifyPassword(password));
    QVERIFY(!m_service->verifyPassword(password + QLatin1Char(' ')));
    QVERIFY(!m_service->verifyPassword(password.toLower()));

    const QByteArray saltHex = storedHex(QStringLiteral("app_lock_salt"));
    const QByteArray hashHex = storedHex(QStringLiteral("app_lock_hash"));
    // Lowercase hex is expected; comparing each value with its toLower() form fails if any
    // uppercase digit was stored.
    QCOMPARE(saltHex, saltHex.toLower());
    QCOMPARE(hashHex, hashHex.toLower());
    const QByteArray salt = QByteArray::fromHex(saltHex);
    const QByteArray hash = QByteArray::fromHex(hashHex);
    QCOMPARE(salt.size(), 16);
    // The stored hash can be recomputed from the stored salt and the password alone.
    QCOMPARE(hash, SecurityService::deriveHash(salt, password));

    // The password itself is nowhere in the settings.
    QCOMPARE(
        m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE value LIKE ? "
                                    "OR value LIKE ?"),
                     {QStringLiteral("%Tr0ub4dor%"),
                      QStringLiteral("%%1%").arg(QString::fromLatin1(password.toUtf8().toHex()))})
            .toInt(),
        0);

    // The store's copy: salt length (low byte first), salt, hash.
    QByteArray copy;
    QCOMPARE(readCopy(&copy), SecureStoreReadStatus::Found);
    // 50 bytes is 2 length bytes plus the 16-byte salt plus the 32-byte hash.
    QCOMPARE(copy.size(), 50);
    // The salt length 16 is written low byte first, giving bytes 16 then 0.
    QCOMPARE(copy.at(0), char(16));
    QCOMPARE(copy.at(1), char(0));
    QCOMPARE(copy.mid(2, 16), salt);
    QCOMPARE(copy.mid(18), hash);
}

// An empty password fails before anything is written: no app_lock_ settings rows and no store
// entry.
void SecurityServiceTest::emptyPasswordIsRefused() {
    QString error;
    QVERIFY(!m_service->setLockPassword(QString(), &error));
    QCOMPARE(error, QStringLiteral("Password cannot be empty."));
    QVERIFY(!m_service->hasLock());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE "
                                         "'app_lock_%'"))
                 .toInt(),
             0);
    QByteArray copy;
    QCOMPARE(readCopy(&copy), SecureStoreReadStatus::NotFound);

    // Blanks are a password like any other.
    error.clear();
    QVERIFY2(m_service->setLockPassword(QStringLiteral("   "), &error), qPrintable(error));
    QVERIFY(m_service->verifyPassword(QStringLiteral("   ")));
    QVERIFY(!m_service->verifyPassword(QStringLiteral("  ")));
    QVERIFY(!m_service->verifyPassword(QString()));
}

// Each setLockPassword draws a new salt, so setting the same password twice gives a different salt
// and hash that still verify.
void SecurityServiceTest::newSaltEveryTime() {
    QString error;
    const QString password = QStringLiteral("same");
    QVERIFY2(m_service->setLockPassword(password, &error), qPrintable(error));
    const QByteArray firstSalt = storedHex(QStringLiteral("app_lock_salt"));
    const QByteArray firstHash = storedHex(QStringLiteral("app_lock_hash"));
    QVERIFY(m_service->verifyPassword(password));

    QVERIFY2(m_service->setLockPassword(password, &error), qPrintable(error));
    const QByteArray secondSalt = storedHex(QStringLiteral("app_lock_salt"));
    QVERIFY(secondSalt != firstSalt);
    QVERIFY(storedHex(QStringLiteral("app_lock_hash")) != firstHash);
    QVERIFY(m_service->verifyPassword(password));

    // A new password replaces the old one, in the settings and in the store.
    QVERIFY2(m_service->setLockPassword(QStringLiteral("other"), &error), qPrintable(error));
    QVERIFY(!m_service->verifyPassword(password));
    QVERIFY(m_service->verifyPassword(QStringLiteral("other")));
    QByteArray copy;
    QCOMPARE(readCopy(&copy), SecureStoreReadStatus::Found);
    // The store copy's salt and hash match the latest settings rows, compared as hex.
    QCOMPARE(copy.mid(2, 16).toHex(), storedHex(QStringLiteral("app_lock_salt")));
    QCOMPARE(copy.mid(18).toHex(), storedHex(QStringLiteral("app_lock_hash")));
}

void SecurityServiceTest::lockAndUnlock() {
    QString error;
    QVERIFY2(m_service->setLockPassword(QStringLiteral("open sesame"), &error), qPrintable(error));
    m_service->lock();
    QVERIFY(m_service->isLocked());

    QVERIFY(!m_service->unlock(QStringLiteral("open sesame!"), &error));
    // A wrong password leaves the service locked and reports this message.
    QCOMPARE(error, QStringLiteral("Incorrect password."));
    QVERIFY(m_service->isLocked());
    // A null error pointer is accepted, and the empty password is just another wrong one.
    QVERIFY(!m_service->unlock(QString(), nullptr));
    QVERIFY(m_service->isLocked());

    error.clear();
    QVERIFY(m_service->unlock(QStringLiteral("open sesame"), &error));
    QVERIFY(error.isEmpty());
    QVERIFY(!m_service->isLocked());

    // Changing the password leaves the state alone.
    m_service->lock();
    QVERIFY2(m_service->setLockPassword(QStringLiteral("new"), &error), qPrintable(error));
    QVERIFY(m_service->isLocked());
    QVERIFY(m_service->unlock(QStringLiteral("new"), &error));
}

// The locked flag belongs to each instance: copies and new instances start with their own, while
// the credential itself comes from the shared database.
void SecurityServiceTest::eachCopyHasItsOwnLockedFlag() {
    QString error;
    QVERIFY2(m_service->setLockPassword(QStringLiteral("pw"), &error), qPrintable(error));
    SecurityService dialogCopy = *m_service;
    m_service->lock();
    QVERIFY(m_service->isLocked());
    QVERIFY(!dialogCopy.isLocked());
    QVERIFY(dialogCopy.hasLock());
    QVERIFY(dialogCopy.verifyPassword(QStringLiteral("pw")));
    // A new service on the same database starts unlocked even though the other instance is locked.
    QVERIFY(!SecurityService(m_db->shared()).isLocked());
}

void SecurityServiceTest::removeLockUnlocksAndForgets() {
    QString error;
    QVERIFY2(m_service->setLockPassword(QStringLiteral("pw"), &error), qPrintable(error));
    m_service->lock();
    // Removing the lock also clears the locked flag, deletes both settings rows and the store
    // copy, and afterwards unlock accepts anything.
    QVERIFY2(m_service->removeLock(&error), qPrintable(error));
    QVERIFY(!m_service->isLocked());
    QVERIFY(!m_service->hasLock());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE "
                                         "'app_lock_%'"))
                 .toInt(),
             0);
    QByteArray copy;
    QCOMPARE(readCopy(&copy), SecureStoreReadStatus::NotFound);
    QVERIFY(!m_service->verifyPassword(QStringLiteral("pw")));
    QVERIFY(m_service->unlock(QStringLiteral("whatever"), &error));

    // Removing when there is nothing to remove succeeds.
    QVERIFY2(m_service->removeLock(&error), qPrintable(error));
}

void SecurityServiceTest::storedHashMustMatchExactly_data() {
    // change selects how the stored hash is altered: 0 and 1 flip a bit, 2 drops a byte, 3 adds
    // one.
    QTest::addColumn<int>("change");
    QTest::newRow("last byte differs") << 0;
    QTest::newRow("first byte differs") << 1;
    QTest::newRow("one byte short") << 2;
    QTest::newRow("one byte longer") << 3;
}

// Alters the stored hash in place, so both rows still exist and hasLock stays true, yet the right
// password no longer verifies, whether a byte differs or the length does.
void SecurityServiceTest::storedHashMustMatchExactly() {
    QFETCH(int, change);
    QString error;
    QVERIFY2(m_service->setLockPassword(QStringLiteral("pw"), &error), qPrintable(error));
    QByteArray hash = QByteArray::fromHex(storedHex(QStringLiteral("app_lock_hash")));
    switch (change) {
    case 0:
        // Flips the lowest bit of the last byte, the 32nd.
        hash[31] = char(hash.at(31) ^ 0x01);
        break;
    case 1:
        hash[0] = char(hash.at(0) ^ 0x80);
        break;
    case 2:
        hash.chop(1);
        break;
    default:
        // Appending a zero byte makes 33 bytes, so a hash that matches in its first 32 bytes is
        // still refused.
        hash.append('\0');
        break;
    }
    m_db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'app_lock_hash'"),
               {QString::fromLatin1(hash.toHex())});
    QVERIFY(m_service->hasLock());
    QVERIFY(!m_service->verifyPassword(QStringLiteral("pw")));
}

void SecurityServiceTest::halfACredentialIsNoLock_data() {
    QTest::addColumn<QString>("removedKey");
    QTest::newRow("hash row deleted") << QStringLiteral("app_lock_hash");
    QTest::newRow("salt row deleted") << QStringLiteral("app_lock_salt");
}

// With either settings row deleted, hasLock is false, lock() has no effect, the old password no
// longer verifies and any password unlocks.
void SecurityServiceTest::halfACredentialIsNoLock() {
    QFETCH(QString, removedKey);
    QString error;
    QVERIFY2(m_service->setLockPassword(QStringLiteral("pw"), &error), qPrintable(error));
    m_db->exec(QStringLiteral("DELETE FROM settings WHERE key = ?"), {removedKey});
    QVERIFY(!m_service->hasLock());
    m_service->lock();
    QVERIFY(!m_service->isLocked());
    QVERIFY(!m_service->verifyPassword(QStringLiteral("pw")));
    QVERIFY(m_service->unlock(QStringLiteral("not the password"), &error));
}

void SecurityServiceTest::storageFailuresLoseNothing() {
    QString error;
    QVERIFY2(m_service->setLockPassword(QStringLiteral("pw"), &error), qPrintable(error));
    QByteArray before;
    QCOMPARE(readCopy(&before), SecureStoreReadStatus::Found);
    m_service->lock();
    // From here on the service's settings reads and writes fail, while the secure store is still
    // reachable.
    m_db->repository().disconnect();

    // Neither the copy nor the state changes when the settings cannot be
    // written.
    QVERIFY(!m_service->setLockPassword(QStringLiteral("other"), &error));
    QCOMPARE(error, QStringLiteral("Database is not open."));
    QByteArray copy;
    QCOMPARE(readCopy(&copy), SecureStoreReadStatus::Found);
    // The store copy is byte-for-byte what it was, so a failed settings write does not reach the
    // store.
    QCOMPARE(copy, before);

    error.clear();
    QVERIFY(!m_service->removeLock(&error));
    QCOMPARE(error, QStringLiteral("Database is not open."));
    // A failed removeLock leaves the service locked and the store copy in place.
    QVERIFY(m_service->isLocked());
    QCOMPARE(readCopy(&copy), SecureStoreReadStatus::Found);

    QVERIFY2(m_db->open(), qPrintable(m_db->lastError()));
    // Reopening shows the original credential survived both failed calls.
    QVERIFY(m_service->verifyPassword(QStringLiteral("pw")));

    // Without a credential in the settings, a failed write leaves the store
    // untouched too.
    QVERIFY2(m_service->removeLock(&error), qPrintable(error));
    m_db->repository().disconnect();
    QVERIFY(!m_service->setLockPassword(QStringLiteral("first"), &error));
    // The store still has no entry after the failed first setLockPassword.
    QCOMPARE(readCopy(&copy), SecureStoreReadStatus::NotFound);
}

// Checks the defaults and that each setter takes effect: auto-lock 0 minutes, clipboard clearing
// off, locking on screen lock and before sleep on; negative minutes are refused with a message.
void SecurityServiceTest::preferencesPassThrough() {
    QString error;
    QCOMPARE(m_service->autoLockMinutes(), 0);
    QVERIFY(!m_service->setAutoLockMinutes(-1, &error));
    QCOMPARE(error, QStringLiteral("Auto-lock minutes cannot be negative."));
    QVERIFY2(m_service->setAutoLockMinutes(15, &error), qPrintable(error));
    QCOMPARE(m_service->autoLockMinutes(), 15);

    QVERIFY(!m_service->clearClipboardOnLockEnabled());
    QVERIFY2(m_service->setClearClipboardOnLockEnabled(true, &error), qPrintable(error));
    QVERIFY(m_service->clearClipboardOnLockEnabled());

    QVERIFY(m_service->lockOnScreenLockEnabled());
    QVERIFY2(m_service->setLockOnScreenLockEnabled(false, &error), qPrintable(error));
    QVERIFY(!m_service->lockOnScreenLockEnabled());
    QVERIFY(m_service->lockBeforeSleepEnabled());
    QVERIFY2(m_service->setLockBeforeSleepEnabled(false, &error), qPrintable(error));
    QVERIFY(!m_service->lockBeforeSleepEnabled());
}

// Runs only where no Secret Service can be reached: the copy in the store is
// a convenience, so the password still works and nothing is reported.
void SecurityServiceTest::passwordWithoutSecureStore() {
    // Outside the no-store sandbox this test has nothing to show, so it skips.
    if (sandboxRole() != kNoStoreRole) {
        QSKIP("Runs in a sandbox without a session bus.");
    }
    QString error;
    QVERIFY2(m_service->setLockPassword(QStringLiteral("pw"), &error), qPrintable(error));
    // No error is reported even though the store could not be reached.
    QVERIFY(error.isEmpty());
    QVERIFY(m_service->hasLock());
    m_service->lock();
    QVERIFY(m_service->unlock(QStringLiteral("pw"), &error));
    QVERIFY2(m_service->removeLock(&error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(!m_service->hasLock());
}

// The class is declared in this .cpp with Q_OBJECT, so the generated moc file is included after
// QTEST_MAIN.
QTEST_MAIN(SecurityServiceTest)
#include "tst_security_service.moc"
