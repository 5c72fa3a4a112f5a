#include <QTest>
class SchemaTest : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(SchemaTest)
#include "tst_schema.moc"
