// The other process of the reliability tests: it works on a database file
// through the repository (or holds a lock on it) and reports on stdout, one
// flushed line per event, so the test can kill it at any moment and still know
// which writes it had seen succeed.
//
//   write <db> <seed> <writes> <pauseMs> <tag> <all|own>
//       Creates and updates notes and records clipboard entries, chosen at
//       random from <seed>. <writes> 0 writes until killed (or for a minute);
//       between writes it pauses up to <pauseMs> ms. Every text carries <tag>, so
//       two writers never write the same text. "own" updates only the notes this
//       run created, "all" any note listed at start.
//       Lines: "ready", "intent <id> <digest>" before an update,
//       "note <id> <digest>" / "clip <id> <digest>" once a write returned
//       success, "fail <create|update|clip> <digest> <ms> <message>" when it
//       returned failure, "done".
//   lock <db>
//       Takes an exclusive lock ("locked"), keeps it until a line (or end of
//       input) arrives on stdin or a minute has passed, then lets go ("released").
//   restore <db> <backup>
//       Opens the database ("ready"), restores it from <backup> and reports
//       "restored" or "refused <message>".

#include "database/SQLiteNoteRepository.h"
#include "reliability/ContentDigest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

using quillarium::core::models::Note;
using quillarium::core::models::NoteView;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::clipDigest;
using quillarium::tests::noteDigest;

namespace {

// A child left behind by a failing test still ends by itself.
constexpr qint64 kLifetimeMs = 60000;

void emitLine(const QByteArray& line) {
    QByteArray bytes = line;
    bytes.replace('\n', ' ');
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void emitLine(const QString& line) {
    emitLine(line.toUtf8());
}

void emitLine(const char* line) {
    emitLine(QByteArray(line));
}

// Text that exercises more than ASCII: accents, CJK, emoji, quotes, markup
// characters, line breaks and tabs.
const QStringList& wordList() {
    static const QStringList list = {QStringLiteral("alpha"),
                                     QStringLiteral("Grüße"),
                                     QStringLiteral("naïve"),
                                     QStringLiteral("日本語"),
                                     QStringLiteral("😀"),
                                     QStringLiteral("'quoted'"),
                                     QStringLiteral("\"double\""),
                                     QStringLiteral("<b>tag</b>"),
                                     QStringLiteral("line\nbreak"),
                                     QStringLiteral("tab\tstop"),
                                     QStringLiteral("ümlaut"),
                                     QStringLiteral("Ωmega"),
                                     QStringLiteral("semi;colon"),
                                     QStringLiteral("percent%20"),
                                     QStringLiteral("back\\slash"),
                                     QStringLiteral("zero-width\u200b"),
                                     QStringLiteral("combining e\u0301")};
    return list;
}

class Writer {
public:
    Writer(SQLiteNoteRepository& repository, quint32 seed, QString tag, bool updateAll)
        : m_repository(repository)
        , m_random(seed)
        , m_tag(std::move(tag))
        , m_updateAll(updateAll) {}

    bool start() {
        if (m_updateAll) {
            QString error;
            for (const Note& note : m_repository.listNotes(NoteView::Active, &error)) {
                m_noteIds.push_back(note.id);
            }
            if (!error.isEmpty()) {
                emitLine(QStringLiteral("start-failed ") + error);
                return false;
            }
        }
        return true;
    }

    void writeOnce() {
        const quint32 choice = m_random.bounded(100);
        if (choice < 40 || (choice < 75 && m_noteIds.empty())) {
            createNote();
        } else if (choice < 75) {
            updateNote();
        } else {
            recordClip();
        }
        ++m_counter;
    }

private:
    // Mostly short texts, some spanning several pages, a few overflowing many.
    QString text(int minimumWords) {
        const quint32 size = m_random.bounded(100);
        return words(minimumWords + static_cast<int>(size < 80   ? m_random.bounded(40)
                                                     : size < 98 ? m_random.bounded(600)
                                                                 : m_random.bounded(3000)));
    }

    // Whole words only: a cut inside a surrogate pair would not be text.
    QString words(int count) {
        QStringList parts;
        parts.reserve(count);
        for (int i = 0; i < count; ++i) {
            parts << wordList().at(static_cast<int>(m_random.bounded(wordList().size())));
        }
        return parts.join(QLatin1Char(' '));
    }

    Note nextNote() {
        Note note;
        note.title = QStringLiteral("%1 note %2 %3")
                         .arg(m_tag)
                         .arg(m_counter)
                         .arg(words(1 + static_cast<int>(m_random.bounded(8))));
        note.plainText = QStringLiteral("%1 body %2 %3").arg(m_tag).arg(m_counter).arg(text(3));
        note.contentHtml = QStringLiteral("<p>%1</p>").arg(note.plainText);
        return note;
    }

    void createNote() {
        Note note = nextNote();
        const QByteArray digest = noteDigest(note.title, note.contentHtml, note.plainText);
        QString error;
        QElapsedTimer timer;
        timer.start();
        if (m_repository.createNote(note, &error)) {
            m_noteIds.push_back(note.id);
            emitLine("note " + QByteArray::number(note.id) + ' ' + digest);
        } else {
            reportFailure("create", digest, timer.elapsed(), error);
        }
    }

    void updateNote() {
        Note note = nextNote();
        note.id = m_noteIds.at(m_random.bounded(static_cast<quint32>(m_noteIds.size())));
        const QByteArray digest = noteDigest(note.title, note.contentHtml, note.plainText);
        emitLine("intent " + QByteArray::number(note.id) + ' ' + digest);
        QString error;
        QElapsedTimer timer;
        timer.start();
        if (m_repository.updateNote(note, &error)) {
            emitLine("note " + QByteArray::number(note.id) + ' ' + digest);
        } else {
            reportFailure("update", digest, timer.elapsed(), error);
        }
    }

    void recordClip() {
        // Some texts come back (the user copies the same thing again, or the
        // other writer already copied it): those refresh the existing entry.
        const QString content =
            m_random.bounded(100) < 30
                ? QStringLiteral("shared clip %1 Grüße 😀").arg(m_random.bounded(20))
                : QStringLiteral("%1 clip %2 %3").arg(m_tag).arg(m_counter).arg(text(1));
        const QByteArray digest = clipDigest(content);
        const int retentionDays = m_random.bounded(2) == 0 ? 0 : 30;
        QString error;
        QElapsedTimer timer;
        timer.start();
        const auto entry = m_repository.recordClipboardEntry(content, QStringLiteral("reliability"),
                                                             retentionDays, &error);
        if (entry) {
            emitLine("clip " + QByteArray::number(entry->id) + ' ' + digest);
        } else {
            reportFailure("clip", digest, timer.elapsed(), error);
        }
    }

    static void reportFailure(const char* kind, const QByteArray& digest, qint64 elapsedMs,
                              const QString& error) {
        emitLine(QByteArray("fail ") + kind + ' ' + digest + ' ' + QByteArray::number(elapsedMs) +
                 ' ' + error.toUtf8());
    }

    SQLiteNoteRepository& m_repository;
    QRandomGenerator m_random;
    QString m_tag;
    bool m_updateAll;
    std::vector<qint64> m_noteIds;
    int m_counter = 0;
};

int runWriter(const QStringList& args) {
    if (args.size() != 6) {
        emitLine("usage: write <db> <seed> <writes> <pauseMs> <tag> <all|own>");
        return 2;
    }
    SQLiteNoteRepository repository(args.at(0));
    QString error;
    if (!repository.open(&error)) {
        emitLine(QStringLiteral("open-failed ") + error);
        return 1;
    }
    const int writes = args.at(2).toInt();
    const int pauseMs = args.at(3).toInt();
    Writer writer(repository, args.at(1).toUInt(), args.at(4), args.at(5) == QLatin1String("all"));
    if (!writer.start()) {
        return 1;
    }
    emitLine("ready");
    QRandomGenerator pauses(args.at(1).toUInt() ^ 0x5bd1e995u);
    QElapsedTimer lifetime;
    lifetime.start();
    for (int done = 0; (writes == 0 || done < writes) && !lifetime.hasExpired(kLifetimeMs);
         ++done) {
        writer.writeOnce();
        if (pauseMs > 0) {
            ::usleep(pauses.bounded(static_cast<quint32>(pauseMs) * 1000u + 1u));
        }
    }
    emitLine("done");
    return 0;
}

int runLock(const QStringList& args) {
    if (args.size() != 1) {
        emitLine("usage: lock <db>");
        return 2;
    }
    const QString name = QStringLiteral("lock_holder");
    int status = 0;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(args.at(0));
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!database.open()) {
            emitLine(QStringLiteral("lock-failed ") + database.lastError().text());
            status = 1;
        } else {
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
                emitLine(QStringLiteral("lock-failed ") + query.lastError().text());
                status = 1;
            } else {
                emitLine("locked");
                pollfd input{STDIN_FILENO, POLLIN, 0};
                ::poll(&input, 1, static_cast<int>(kLifetimeMs));
                query.exec(QStringLiteral("ROLLBACK"));
                emitLine("released");
            }
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return status;
}

int runRestore(const QStringList& args) {
    if (args.size() != 2) {
        emitLine("usage: restore <db> <backup>");
        return 2;
    }
    SQLiteNoteRepository repository(args.at(0));
    QString error;
    if (!repository.open(&error)) {
        emitLine(QStringLiteral("open-failed ") + error);
        return 1;
    }
    emitLine("ready");
    if (!repository.restoreFrom(args.at(1), &error)) {
        emitLine(QStringLiteral("refused ") + error);
        return 1;
    }
    emitLine("restored");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if (mode == QLatin1String("write")) {
        return runWriter(args);
    }
    if (mode == QLatin1String("lock")) {
        return runLock(args);
    }
    if (mode == QLatin1String("restore")) {
        return runRestore(args);
    }
    emitLine("usage: write|lock|restore ...");
    return 2;
}
