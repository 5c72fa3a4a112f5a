/*
 * Tests the desktop-integration functions by pointing the XDG config, data and data-dirs variables
 * at folders inside one temporary directory, then checking which files the functions create, keep
 * and remove there. Before each test, init clears those folders, resets the variables and sets
 * PATH to a folder holding no tools; initTestCase saves the real PATH and cleanupTestCase restores
 * it. The helpers read a file, pull one key's value from a desktop file and list every file below
 * a folder, so each test can compare a whole folder against an exact list. execQuotesOddPaths
 * reruns this test executable as a child process, and init recognizes that child by an environment
 * variable.
 */
#include "platform/DesktopIntegration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillarium::platform;

namespace {

// Sentinel for error strings: a call that succeeds must leave the string equal to this, which
// shows it did not write an error.
const QString Untouched = QStringLiteral("untouched");

// A file that cannot be opened yields an empty array, so a missing file compares unequal to any
// nonempty expected content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& contents) {
    // Parent folders are created first, so tests can plant files in folders that do not exist yet;
    // the result is true only when every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The value of `key` in a desktop file, as written (escapes and all).
QString entryValue(const QByteArray& contents, const QString& key) {
    // Only '\n' splits lines, and the first match wins; requiring '=' right after the key keeps
    // "Name" from matching a line such as "NameX=...". An absent key gives an empty string.
    for (const QString& line : QString::fromUtf8(contents).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('='))) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

// Every file below `directory`, relative to it.
QStringList filesBelow(const QString& directory) {
    QStringList files;
    QDir root(directory);
    // Hidden is included so that dot-folders such as ".config" under a home folder are listed.
    // Each recursive result is prefixed with its folder, e.g. "applications/other.desktop". Empty
    // folders add nothing, and the final sort makes comparisons independent of directory order.
    for (const QFileInfo& info :
         root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            for (const QString& inner : filesBelow(info.filePath())) {
                files << info.fileName() + QLatin1Char('/') + inner;
            }
        } else {
            files << info.fileName();
        }
    }
    files.sort();
    return files;
}

} // namespace

class DesktopIntegrationTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole run; the config, data, system, tool and home folders used
    // by each test all live inside it.
    QTemporaryDir m_dir;
    // PATH as found at start; tests replace it, and cleanupTestCase puts it back.
    QByteArray m_path;
    QString config() const { return m_dir.filePath(QStringLiteral("config")); }
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    // The system data folders, where an installed program puts its entry.
    QString system() const { return m_dir.filePath(QStringLiteral("system")); }
    QString autostartFile() const {
        return config() + QStringLiteral("/autostart/org.quillarium.Quillarium.desktop");
    }
    QString applicationsFile() const {
        return data() + QStringLiteral("/applications/org.quillarium.Quillarium.desktop");
    }
    // A PATH holding only `directory`, so that no system tool is found.
    void usePathOf(const QString& directory) { qputenv("PATH", directory.toLocal8Bit()); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_path = qgetenv("PATH");
    }

    void init() {
        // Without this early return, the child's own init would point the XDG variables at its own
        // temporary folder, which is deleted when the child exits.
        if (qEnvironmentVariableIsSet("QUILLARIUM_TEST_WRITE_ENTRIES")) {
            return; // a child of execQuotesOddPaths writes where its parent looks
        }
        QDir(config()).removeRecursively();
        QDir(data()).removeRecursively();
        QDir(system()).removeRecursively();
        QVERIFY(QDir().mkpath(config()));
        QVERIFY(QDir().mkpath(data()));
        qputenv("XDG_CONFIG_HOME", config().toLocal8Bit());
        qputenv("XDG_DATA_HOME", data().toLocal8Bit());
        // The data-dirs list holds a relative folder, a folder that is never created, and
        // system()/share; only installedEntry puts an entry there, so other tests find no
        // installed entry.
        qputenv("XDG_DATA_DIRS", (QStringLiteral("relative/share:") + system() +
                                  QStringLiteral("/empty:") + system() + QStringLiteral("/share"))
                                     .toLocal8Bit());
        // This folder is never created, so update-desktop-database is not found unless a test
        // replaces PATH again.
        usePathOf(m_dir.filePath(QStringLiteral("no-tools")));
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void startAtLogin() {
        QVERIFY(!isStartAtLoginEnabled());
        QString error = Untouched;
        // Disabling when no entry exists must still succeed.
        QVERIFY(setStartAtLogin(false, &error)); // nothing to remove
        // A foreign autostart entry that the functions must leave alone, checked by the listings
        // below.
        QVERIFY(writeFile(config() + QStringLiteral("/autostart/other.desktop"), "foreign"));

        QVERIFY(setStartAtLogin(true, &error));
        // Enabling twice must succeed and must not add a second file.
        QVERIFY(setStartAtLogin(true, &error));
        QCOMPARE(error, Untouched);
        QVERIFY(isStartAtLoginEnabled());
        QCOMPARE(filesBelow(config()),
                 QStringList({QStringLiteral("autostart/org.quillarium.Quillarium.desktop"),
                              QStringLiteral("autostart/other.desktop")}));

        const QByteArray entry = readFile(autostartFile());
        QVERIFY2(entry.startsWith("[Desktop Entry]\n"), entry.constData());
        QCOMPARE(entryValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entryValue(entry, QStringLiteral("Name")), QStringLiteral("Quillarium"));
        // The expected Exec value is the running executable's path wrapped in double quotes.
        QCOMPARE(entryValue(entry, QStringLiteral("Exec")),
                 QLatin1Char('"') + QCoreApplication::applicationFilePath() + QLatin1Char('"'));

        QVERIFY(setStartAtLogin(false, &error));
        QCOMPARE(error, Untouched);
        QVERIFY(!isStartAtLoginEnabled());
        QCOMPARE(filesBelow(config()), QStringList({QStringLiteral("autostart/other.desktop")}));
        QCOMPARE(readFile(config() + QStringLiteral("/autostart/other.desktop")),
                 QByteArray("foreign"));
    }

    void fileAssociations() {
        QVERIFY(!isFileAssociationRegistered());
        const QByteArray foreignEntry("[Desktop Entry]\nName=Other\nMimeType=text/plain;\n");
        const QByteArray defaults("[Default Applications]\ntext/plain=other.desktop\n");
        QVERIFY(writeFile(data() + QStringLiteral("/applications/other.desktop"), foreignEntry));
        QVERIFY(writeFile(data() + QStringLiteral("/applications/mimeapps.list"), defaults));
        // Both mimeapps.list files name another handler as the default for text/plain; they must
        // be byte-identical afterwards.
        QVERIFY(writeFile(config() + QStringLiteral("/mimeapps.list"), defaults));

        QString error = Untouched;
        QVERIFY(registerFileAssociations(&error));
        QVERIFY(registerFileAssociations(&error));
        QCOMPARE(error, Untouched);
        QVERIFY(isFileAssociationRegistered());

        const QByteArray entry = readFile(applicationsFile());
        QVERIFY2(entry.startsWith("[Desktop Entry]\n"), entry.constData());
        QCOMPARE(entryValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entryValue(entry, QStringLiteral("MimeType")),
                 QStringLiteral("text/plain;text/markdown;text/html;"));
        QCOMPARE(entryValue(entry, QStringLiteral("Categories")),
                 QStringLiteral("Office;Utility;"));
        // The %F field code follows the quoted path, so a launcher passes the list of opened
        // files.
        QCOMPARE(entryValue(entry, QStringLiteral("Exec")),
                 QLatin1Char('"') + QCoreApplication::applicationFilePath() +
                     QStringLiteral("\" %F"));
        // Offered in "Open with" only: no default handler is changed.
        QCOMPARE(filesBelow(data()),
                 QStringList({QStringLiteral("applications/mimeapps.list"),
                              QStringLiteral("applications/org.quillarium.Quillarium.desktop"),
                              QStringLiteral("applications/other.desktop")}));
        QCOMPARE(readFile(data() + QStringLiteral("/applications/mimeapps.list")), defaults);
        QCOMPARE(readFile(config() + QStringLiteral("/mimeapps.list")), defaults);

        QVERIFY(unregisterFileAssociations(&error));
        // A second unregister, with nothing left to remove, must still succeed.
        QVERIFY(unregisterFileAssociations(&error));
        QCOMPARE(error, Untouched);
        QVERIFY(!isFileAssociationRegistered());
        QCOMPARE(filesBelow(data()), QStringList({QStringLiteral("applications/mimeapps.list"),
                                                  QStringLiteral("applications/other.desktop")}));
        QCOMPARE(readFile(data() + QStringLiteral("/applications/other.desktop")), foreignEntry);
        QCOMPARE(readFile(data() + QStringLiteral("/applications/mimeapps.list")), defaults);
    }

    // With the program installed, the "Open with" entry is the installed one,
    // under the same name, so menus list the program once and it starts the
    // installed executable. Relative folders in XDG_DATA_DIRS are ignored.
    void installedEntry() {
        const QByteArray installed("[Desktop Entry]\nType=Application\nName=Quillarium\n"
                                   "Exec=quillarium %F\nMimeType=text/plain;\n");
        // A relative folder is looked for from the current directory, if at all.
        const QString previousDirectory = QDir::currentPath();
        // The relative XDG_DATA_DIRS entry resolves under m_dir from here; its decoy "Relative"
        // entry must never be the one copied.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QVERIFY(writeFile(QStringLiteral("relative/share/applications/"
                                         "org.quillarium.Quillarium.desktop"),
                          "[Desktop Entry]\nName=Relative\n"));
        const QString installedFile =
            system() + QStringLiteral("/share/applications/org.quillarium.Quillarium.desktop");
        QVERIFY(writeFile(installedFile, installed));

        QString error = Untouched;
        QVERIFY(registerFileAssociations(&error));
        QCOMPARE(error, Untouched);
        QVERIFY(isFileAssociationRegistered());
        // The user entry is expected to be a byte-for-byte copy of the installed entry, not a
        // generated one.
        QCOMPARE(readFile(applicationsFile()), installed);
        QCOMPARE(filesBelow(data()),
                 QStringList({QStringLiteral("applications/org.quillarium.Quillarium.desktop")}));

        QVERIFY(unregisterFileAssociations(&error));
        QVERIFY(!isFileAssociationRegistered());
        QVERIFY(filesBelow(data()).isEmpty());
        // Unregistering removes only the user copy; the installed file stays as it was.
        QCOMPARE(readFile(installedFile), installed);
        // The decoy is removed and the old directory restored, since baseDirectories checks that
        // no "relative" folder exists in the current directory.
        QVERIFY(QDir(QStringLiteral("relative")).removeRecursively());
        QVERIFY(QDir::setCurrent(previousDirectory));

        // An installed entry that cannot be read is not copied.
        QVERIFY(QFile::setPermissions(installedFile, QFileDevice::WriteOwner));
        if (!QFile(installedFile).open(QIODevice::ReadOnly)) { // not when running as root
            QVERIFY(!registerFileAssociations(&error));
            QCOMPARE(error, QStringLiteral("Could not register file associations."));
            QVERIFY(!isFileAssociationRegistered());
        }
    }

    // Entries under the name used before the application id count as set, and
    // are replaced or removed with the current ones, never left beside them.
    void legacyEntries() {
        const QString legacyAutostart = config() + QStringLiteral("/autostart/quillarium.desktop");
        const QString legacyApplications =
            data() + QStringLiteral("/applications/quillarium.desktop");
        QVERIFY(writeFile(legacyAutostart, "[Desktop Entry]\n"));
        QVERIFY(writeFile(legacyApplications, "[Desktop Entry]\n"));
        QVERIFY(isStartAtLoginEnabled());
        QVERIFY(isFileAssociationRegistered());

        // Passing nullptr for the error string is accepted.
        QVERIFY(setStartAtLogin(true, nullptr));
        QVERIFY(registerFileAssociations(nullptr));
        QCOMPARE(filesBelow(config()),
                 QStringList({QStringLiteral("autostart/org.quillarium.Quillarium.desktop")}));
        QCOMPARE(filesBelow(data()),
                 QStringList({QStringLiteral("applications/org.quillarium.Quillarium.desktop")}));

        // The legacy files are planted again to check that disabling and unregistering remove them
        // as well.
        QVERIFY(writeFile(legacyAutostart, "[Desktop Entry]\n"));
        QVERIFY(writeFile(legacyApplications, "[Desktop Entry]\n"));
        QVERIFY(setStartAtLogin(false, nullptr));
        QVERIFY(unregisterFileAssociations(nullptr));
        QVERIFY(!isStartAtLoginEnabled());
        QVERIFY(!isFileAssociationRegistered());
        QVERIFY(filesBelow(config()).isEmpty());
        QVERIFY(filesBelow(data()).isEmpty());
    }

    // The desktop database is refreshed for the applications folder when the
    // tool exists; its absence was covered above (PATH holds no tools).
    void refreshesDesktopDatabase() {
        const QString tools = m_dir.filePath(QStringLiteral("tools"));
        const QString log = m_dir.filePath(QStringLiteral("refresh.log"));
        QFile::remove(log);
        // The fake tool is a shell script that appends its arguments as one line to the log; %1
        // becomes the log path.
        QVERIFY(writeFile(tools + QStringLiteral("/update-desktop-database"),
                          QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(log).toUtf8()));
        QVERIFY(QFile::setPermissions(tools + QStringLiteral("/update-desktop-database"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        usePathOf(tools);

        QVERIFY(registerFileAssociations(nullptr));
        QVERIFY(unregisterFileAssociations(nullptr));
        const QByteArray expected = (data() + QStringLiteral("/applications\n")).toLocal8Bit();
        // One line per call is expected, each naming the user's applications folder: one from
        // register and one from unregister.
        QCOMPARE(readFile(log), expected + expected);
    }

    // Plain files planted where the autostart and applications folders belong make every attempt
    // to write an entry fail.
    void failures() {
        // Files where folders should be: the entries cannot be written.
        QVERIFY(writeFile(config() + QStringLiteral("/autostart"), "not a folder"));
        QVERIFY(writeFile(data() + QStringLiteral("/applications"), "not a folder"));
        // Starts empty rather than Untouched, so the comparisons below check the exact message
        // written.
        QString error;
        QVERIFY(!setStartAtLogin(true, &error));
        QCOMPARE(error, QStringLiteral("Could not update the startup registry entry."));
        QVERIFY(!isStartAtLoginEnabled());
        error.clear();
        QVERIFY(!registerFileAssociations(&error));
        QCOMPARE(error, QStringLiteral("Could not register file associations."));
        QVERIFY(!isFileAssociationRegistered());
        error = Untouched;
        // Unregistering with nothing to remove succeeds even though a file blocks the folder.
        QVERIFY(unregisterFileAssociations(&error));
        QCOMPARE(error, Untouched);

        // An entry that cannot be removed keeps start at login on.
        QVERIFY(QFile::remove(config() + QStringLiteral("/autostart")));
        // With the blocking file gone, the entry path itself becomes a folder holding a file, so
        // it cannot be removed as a file.
        QVERIFY(writeFile(autostartFile() + QStringLiteral("/inside"), "blocks removal"));
        QVERIFY(!setStartAtLogin(false, &error));
        QCOMPARE(error, QStringLiteral("Could not update the startup registry entry."));
    }

    // "SET" keeps the XDG home variables that init set, a null array unsets them, and a relative
    // value replaces them; "used" says whether the variables are honoured, so that nothing lands
    // in HOME.
    void baseDirectories_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("used");
        QTest::newRow("absolute") << QByteArray("SET") << true;
        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("relative") << QByteArray("relative/folder") << false;
    }
    void baseDirectories() {
        QFETCH(QByteArray, value);
        QFETCH(bool, used);
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QDir(home).removeRecursively();
        const QByteArray previousHome = qgetenv("HOME");
        qputenv("HOME", home.toLocal8Bit());
        // QByteArray() is null while "SET" and "relative/folder" are not, which picks the branch.
        if (value.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
            qunsetenv("XDG_DATA_HOME");
        } else if (value != "SET") {
            qputenv("XDG_CONFIG_HOME", value);
            qputenv("XDG_DATA_HOME", value);
        }
        // Results are stored and checked only after HOME is restored, because a failing QVERIFY
        // returns at once and would otherwise leave HOME pointing at the temporary folder.
        const bool written = setStartAtLogin(true, nullptr) && registerFileAssociations(nullptr);
        const QStringList inHome = filesBelow(home);
        const bool enabled = isStartAtLoginEnabled() && isFileAssociationRegistered();
        const bool removed = setStartAtLogin(false, nullptr) &&
                             unregisterFileAssociations(nullptr) && !isStartAtLoginEnabled() &&
                             !isFileAssociationRegistered();
        qputenv("HOME", previousHome);
        QVERIFY(written);
        QVERIFY(enabled);
        QVERIFY(removed);
        if (used) {
            QVERIFY(inHome.isEmpty());
        } else {
            QCOMPARE(
                inHome,
                QStringList({QStringLiteral(".config/autostart/org.quillarium.Quillarium.desktop"),
                             QStringLiteral(".local/share/applications/"
                                            "org.quillarium.Quillarium.desktop")}));
        }
        // A relative value must not create a folder relative to the current directory.
        QVERIFY(!QFileInfo::exists(QStringLiteral("relative")));
    }

    // Characters that mean something to the Exec parser or to the file format
    // are escaped: the program runs from a folder whose name holds them all.
    void execQuotesOddPaths() {
        if (qEnvironmentVariableIsSet("QUILLARIUM_TEST_WRITE_ENTRIES")) {
            QVERIFY(setStartAtLogin(true, nullptr));
            QVERIFY(registerFileAssociations(nullptr));
            return;
        }
        // The folder name holds a double quote, dollar sign, backticks, a backslash, a percent
        // sign, a tilde and a semicolon.
        const QString folder = m_dir.filePath(QStringLiteral("odd \"q\" $HOME `b` \\s %u ~;"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/quillarium");
        // The child runs from this copy, so its applicationFilePath is the odd path.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLARIUM_TEST_WRITE_ENTRIES"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The argument runs only this test in the child. The child inherits the parent's XDG
        // variables, and the marker variable makes it skip init's reset, so its entries land in
        // the folders the parent reads.
        child.start(program, {QStringLiteral("execQuotesOddPaths")});
        // Waits at most 60 seconds for the child.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);

        // Quoting escapes " ` $ \ with a backslash and % as %%; the file format
        // then doubles every backslash.
        const QString expected = QLatin1Char('"') + m_dir.path() +
                                 QStringLiteral("/odd \\\\\"q\\\\\" \\\\$HOME \\\\`b\\\\` "
                                                "\\\\\\\\s %%u ~;/quillarium\"");
        QCOMPARE(entryValue(readFile(autostartFile()), QStringLiteral("Exec")), expected);
        QCOMPARE(entryValue(readFile(applicationsFile()), QStringLiteral("Exec")),
                 expected + QStringLiteral(" %F"));
    }
};

QTEST_GUILESS_MAIN(DesktopIntegrationTest)
#include "tst_desktop_integration.moc"
