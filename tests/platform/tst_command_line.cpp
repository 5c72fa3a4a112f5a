/*
 * Checks the command-line helpers: the default database path, which files count as notes to
 * import, how arguments split into one database path and import files, which command lines are
 * refused with which message, and when help or version text is returned. initTestCase creates the
 * sample files in a temporary folder and makes it the current directory, so relative arguments in
 * the data rows resolve to absolute(name); cleanupTestCase restores the earlier directory.
 * QStandardPaths test mode keeps the computed default location apart from the user's real data
 * folder.
 */
#include "platform/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quillarium::platform;

class CommandLineTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_previousDirectory;

    // Opening the file for writing creates it empty; the returned name is its full path.
    QString touch(const QString& name) {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        return file.fileName();
    }
    // The form in which a relative argument is expected back once resolved.
    QString absolute(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        touch(QStringLiteral("a.md"));
        touch(QStringLiteral("b.txt"));
        touch(QStringLiteral("NOTE.TXT"));
        touch(QStringLiteral("page.Html"));
        touch(QStringLiteral("c.markdown"));
        touch(QStringLiteral("d.htm"));
        touch(QStringLiteral("archive.zip"));
        touch(QStringLiteral("noext"));
        // A folder named like a markdown file checks that a matching suffix alone is not enough.
        QDir(m_dir.path()).mkdir(QStringLiteral("folder.md"));
        // Relative arguments are resolved against the current directory.
        m_previousDirectory = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void cleanupTestCase() { QDir::setCurrent(m_previousDirectory); }

    void defaultPathIsUnderGenericDataLocation() {
        const QString expected =
            QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/Quillarium/notes.db"));
        QCOMPARE(defaultDatabasePath(), expected);
    }

    void importCandidates_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("candidate");
        QTest::newRow("markdown") << "a.md" << true;
        QTest::newRow("text") << "b.txt" << true;
        QTest::newRow("upper-case suffix") << "NOTE.TXT" << true;
        QTest::newRow("mixed-case html") << "page.Html" << true;
        QTest::newRow("long markdown suffix") << "c.markdown" << true;
        QTest::newRow("htm") << "d.htm" << true;
        QTest::newRow("other suffix") << "archive.zip" << false;
        QTest::newRow("no suffix") << "noext" << false;
        QTest::newRow("directory") << "folder.md" << false;
        // A file that does not exist is not a candidate even with a matching suffix.
        QTest::newRow("missing") << "missing.md" << false;
    }
    void importCandidates() {
        QFETCH(QString, name);
        QFETCH(bool, candidate);
        QCOMPARE(isImportCandidate(name), candidate);
    }

    void databaseAndImports_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("database"); // empty: the default path
        QTest::addColumn<QStringList>("imports");
        QTest::newRow("no arguments") << QStringList{} << QString() << QStringList{};
        QTest::newRow("database then notes")
            << QStringList{"notes.db", "a.md", "b.txt"} << absolute("notes.db")
            << QStringList{absolute("a.md"), absolute("b.txt")};
        QTest::newRow("note only")
            << QStringList{"a.md"} << QString() << QStringList{absolute("a.md")};
        QTest::newRow("option and note") << QStringList{"--database", "x.db", "a.md"}
                                         << absolute("x.db") << QStringList{absolute("a.md")};
        QTest::newRow("short option")
            << QStringList{"-d", "x.db"} << absolute("x.db") << QStringList{};
        QTest::newRow("option with equals")
            << QStringList{"--database=y.db"} << absolute("y.db") << QStringList{};
        QTest::newRow("repeated option takes the last")
            << QStringList{"-d", "x.db", "-d", "z.db"} << absolute("z.db") << QStringList{};
        // Without --database, a second argument that is not a note file is ignored without an
        // error.
        QTest::newRow("second database ignored")
            << QStringList{"x.db", "y.db"} << absolute("x.db") << QStringList{};
        // missing.md fails the candidate check, so it is taken as the database path.
        QTest::newRow("missing note file is the database")
            << QStringList{"missing.md"} << absolute("missing.md") << QStringList{};
        QTest::newRow("duplicates stay") << QStringList{"a.md", "a.md"} << QString()
                                         << QStringList{absolute("a.md"), absolute("a.md")};
    }
    void databaseAndImports() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, database);
        QFETCH(QStringList, imports);
        arguments.prepend(QStringLiteral("quillarium"));
        QString error;
        const QString path = databasePathFromArguments(arguments, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // An empty expected value in the data stands for defaultDatabasePath().
        QCOMPARE(path, database.isEmpty() ? defaultDatabasePath() : database);
        // Both helpers receive the same list, including the program name prepended above.
        QCOMPARE(importPathsFromArguments(arguments), imports);
    }

    void refusedCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("option with a second database")
            << QStringList{"--database", "x.db", "y.db"}
            << "Specify the database path with --database when also passing note files.";
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << "Unknown option 'frobnicate'.";
        QTest::newRow("option without value")
            << QStringList{"--database"} << "Missing value after '--database'.";
    }
    void refusedCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        arguments.prepend(QStringLiteral("quillarium"));
        QString error;
        // A refused command line yields an empty path together with the message.
        QCOMPARE(databasePathFromArguments(arguments, &error), QString());
        QCOMPARE(error, message);
    }

    // Help and version are recognised wherever they stand, also beside options
    // only the GUI toolkit knows; as the value of --database they are a path.
    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("answer"); // "help", "version" or empty
        QTest::newRow("--version") << QStringList{"--version"} << "version";
        QTest::newRow("-v") << QStringList{"-v"} << "version";
        QTest::newRow("--help") << QStringList{"--help"} << "help";
        QTest::newRow("-h after files") << QStringList{"x.db", "a.md", "-h"} << "help";
        // Help wins over version whatever their order.
        QTest::newRow("help before version") << QStringList{"-v", "--help"} << "help";
        QTest::newRow("beside a toolkit option")
            << QStringList{"-platform", "offscreen", "--version"} << "version";
        // The word after --database is consumed as its value, so it asks for neither help nor
        // version.
        QTest::newRow("database value") << QStringList{"--database", "--version"} << QString();
        QTest::newRow("neither") << QStringList{"x.db", "a.md"} << QString();
        // An unknown option is not answered here; databasePathFromArguments refuses it.
        QTest::newRow("unknown option alone") << QStringList{"--frobnicate"} << QString();
    }
    void helpAndVersion() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, answer);
        arguments.prepend(QStringLiteral("quillarium"));
        const std::optional<QString> text = helpOrVersionText(arguments);
        if (answer.isEmpty()) {
            QVERIFY(!text);
        } else if (answer == QStringLiteral("version")) {
            // The whole version text must match exactly, newline included.
            QCOMPARE(text, QStringLiteral("Quillarium 0.1.0\n"));
        } else {
            QVERIFY(text);
            QVERIFY2(text->startsWith(QStringLiteral("Usage: ")), qPrintable(*text));
            // The help text is checked by fragments, each of which must appear somewhere in it.
            for (const QString& line :
                 {QStringLiteral("[options] [files...]\nQuillarium\n"),
                  QStringLiteral("-h, --help"), QStringLiteral("-v, --version"),
                  QStringLiteral("-d, --database <path>  Database file path."),
                  QStringLiteral("files                  Database path or note files to open.")}) {
                QVERIFY2(text->contains(line), qPrintable(line));
            }
        }
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
