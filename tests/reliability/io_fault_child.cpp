// Performs one write on a database file and says how it went, for
// tst_io_faults, which runs it under strace with failing writes and syncs:
//
//   io_fault_child <database> <write> once|retry
//
// prints "FIRST OK" or "FIRST FAILED<TAB>message". With "retry", a failed
// write is followed by "STATE<TAB>hash" (SHA-256 of databaseDump of the file
// right after the failure) and is then tried once more on the same open
// repository, the way a user tries again: "RETRY OK" or "RETRY FAILED<TAB>
// message". A backup goes to "<database>.bak". Exit status 2: the database
// could not even be opened.

#include "IoFaultProbe.h"

#include "database/SQLiteNoteRepository.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QStringList>

#include <cstdio>

using namespace quillarium::tests::iofault;

namespace {

bool perform(quillarium::database::SQLiteNoteRepository& repository, const QString& write,
             const QString& databasePath, QString* error) {
    if (write == CreateNote) {
        quillarium::core::models::Note note;
        note.title = NewNoteTitle;
        note.contentHtml = QStringLiteral("<p>%1</p>").arg(NewNoteText);
        note.plainText = NewNoteText;
        return repository.createNote(note, error);
    }
    if (write == UpdateNote) {
        quillarium::core::models::Note note;
        note.id = UpdatedNoteId;
        note.title = UpdatedTitle;
        note.contentHtml = QStringLiteral("<p>%1</p>").arg(UpdatedText);
        note.plainText = UpdatedText;
        return repository.updateNote(note, error);
    }
    if (write == RecordClipboard) {
        return repository.recordClipboardEntry(ClipboardText, ClipboardSource, 30, error)
            .has_value();
    }
    if (write == WriteSetting) {
        return repository.setAutoLockMinutes(AutoLockMinutes, error);
    }
    if (write == Backup) {
        return repository.backupTo(databasePath + QStringLiteral(".bak"), error);
    }
    *error = QStringLiteral("unknown write '%1'").arg(write);
    return false;
}

void report(const char* attempt, bool ok, QString error) {
    if (ok) {
        std::printf("%s OK\n", attempt);
    } else {
        error.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("%s FAILED\t%s\n", attempt, qPrintable(error));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: io_fault_child <database> <write> once|retry\n");
        return 2;
    }
    const QString databasePath = arguments.at(1);
    const QString write = arguments.at(2);
    const bool retry = arguments.at(3) == QLatin1String("retry");

    quillarium::database::SQLiteNoteRepository repository(databasePath);
    QString openError;
    if (!repository.open(&openError)) {
        std::printf("OPEN FAILED\t%s\n", qPrintable(openError));
        return 2;
    }
    QString error;
    const bool ok = perform(repository, write, databasePath, &error);
    report("FIRST", ok, error);
    if (!ok && retry) {
        // What the file holds right after the failure, read on a connection
        // of its own while the repository stays open.
        QString dumpError;
        const QString dump = databaseDump(databasePath, &dumpError);
        std::printf("STATE\t%s\n",
                    dump.isEmpty()
                        ? qPrintable(QStringLiteral("unreadable: ") + dumpError)
                        : QCryptographicHash::hash(dump.toUtf8(), QCryptographicHash::Sha256)
                              .toHex()
                              .constData());
        std::fflush(stdout);
        QString retryError;
        const bool retryOk = perform(repository, write, databasePath, &retryError);
        report("RETRY", retryOk, retryError);
    }
    return 0;
}
