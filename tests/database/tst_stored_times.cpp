/*
 * Compares timeFromStorage with QDateTime::fromString under Qt::ISODateWithMs for valid,
 * out-of-range and malformed texts, and checks that a null QVariant gives an invalid time.
 */
#include "database/StorageSupport.h"

#include <QTest>

using quillarium::database::timeFromStorage;

// Stored times are read on every listed row, through a fast reader for the form
// storage writes; whatever the text, the result must be what Qt's own ISO
// reader gives.
class StoredTimesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsLikeQt_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("written form") << "2026-12-16T21:41:35.123Z";
        QTest::newRow("start of a day") << "2000-01-01T00:00:00.000Z";
        QTest::newRow("leap day") << "2024-02-29T23:59:59.999Z";
        // 2023 is not a leap year; whatever Qt decides for such dates, the fast reader must decide
        // the same.
        QTest::newRow("no leap day") << "2023-02-29T10:00:00.000Z";
        QTest::newRow("hour 24") << "2023-05-01T24:00:00.000Z";
        QTest::newRow("month 13") << "2023-13-01T10:00:00.000Z";
        QTest::newRow("letters in the year") << "20x3-05-01T10:00:00.000Z";
        QTest::newRow("minus sign in the year") << "-023-05-01T10:00:00.000Z";
        QTest::newRow("offset instead of Z") << "2023-05-01T10:00:00.000+02:00";
        QTest::newRow("seconds only") << "2023-05-01T10:00:00Z";
        // The garbage row has the 24 characters of the written form, so the reader cannot tell
        // good text from bad by its length alone.
        QTest::newRow("empty") << "";
        QTest::newRow("garbage of the right length") << "abcdefghijklmnopqrstuvwx";
    }
    void readsLikeQt() {
        QFETCH(QString, text);
        const QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs);
        const QDateTime actual = timeFromStorage(text);
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid()) {
            // QDateTime equality compares instants, so the next two checks also pin the
            // milliseconds and the time spec, which equality alone would not catch.
            QCOMPARE(actual, expected);
            QCOMPARE(actual.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
            QCOMPARE(actual.timeSpec(), expected.timeSpec());
        }
    }

    void nullIsInvalid() { QVERIFY(!timeFromStorage(QVariant()).isValid()); }
};

QTEST_GUILESS_MAIN(StoredTimesTest)
#include "tst_stored_times.moc"
