// The scripted session of the window benchmark: the real MainWindow over a
// corpus file, driven with key events through the event loop, measuring for
// each user action the longest time the event loop was blocked and the time
// until its results were shown; beside it start-up (of the window on the
// corpus, on an empty database and of a bare QMainWindow), peak memory, and
// the SQLite C API queries that bound what the window could do.
//
//   bench_session --corpus=PATH [--runs=N] [--startup-runs=M]
//                                                the session, N runs (3), and
//                                                M start-ups of each kind (N)
//   bench_session --startup=bare|empty|corpus [--corpus=PATH]
//                                                one start-up, then exit
#include "core/services/BackupService.h"
#include "core/services/ClipboardService.h"
#include "core/services/DesktopService.h"
#include "core/services/FolderService.h"
#include "core/services/ImportExportService.h"
#include "core/services/NoteService.h"
#include "core/services/SecurityService.h"
#include "database/SQLiteNoteRepository.h"
#include "database/SQLiteNoteSearcher.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListModel.h"
#include "ui/windows/NoteListView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace quillarium;

namespace {

// startup reads this as the time since the process began, so it must start before QApplication is
// built.
QElapsedTimer processClock; // started first thing in main

// Reads the peak resident set size from Linux's /proc/self/status, where VmHWM is given in kB;
// "VmHWM:  204800 kB" yields 200.0. Returns 0 when the file cannot be read or has no such line.
double peakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Runs the event loop until `done` holds and the loop has then been idle for
// `settleMs`, timing the gaps between turns of a zero-interval timer: the
// longest gap is the longest time anything blocked the loop.
struct Measurement {
    // The longest gap between heartbeat turns, in ms.
    double maxBlockMs = 0;
    // The time from the start until done() first held; it stays -1 when the timeout comes first.
    double doneMs = -1;
};

Measurement measure(const std::function<void()>& act, const std::function<bool()>& done,
                    int settleMs = 60, int timeoutMs = 60000) {
    Measurement result;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    // last starts at 0, so the first gap is measured from clock.start().
    qint64 last = 0;
    qint64 doneAt = -1;
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.maxBlockMs = std::max(result.maxBlockMs, (now - last) / 1e6);
        last = now;
        // done() is polled only until it first holds; after that only the settle time is watched.
        if (doneAt < 0 && done()) {
            doneAt = now;
            result.doneMs = now / 1e6;
        }
        // With settleMs 60, the loop quits on the first turn more than 60 ms after done. The
        // timeout quits the loop whether or not done ever held.
        if ((doneAt >= 0 && now - doneAt > qint64(settleMs) * 1000000) ||
            now > qint64(timeoutMs) * 1000000)
            loop.quit();
    });
    clock.start();
    heartbeat.start();
    // act is queued rather than called here, so it runs inside loop and its duration shows up as
    // one heartbeat gap.
    QTimer::singleShot(0, &loop, [&] { act(); });
    loop.exec();
    return result;
}

void sendKey(QWidget* target, int key, const QString& text,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // sendEvent delivers synchronously, so the widget has handled both events before sendKey
    // returns. Stack events suffice because sendEvent does not take ownership.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Letters map by their offset from Key_A: 'V' lowers to 'v', 21 past 'a', which gives Key_V. Other
// characters get Key_unknown and rely on the event text.
int keyOf(QChar c) {
    return c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - 'a') : Qt::Key_unknown;
}

std::unique_ptr<ui::windows::MainWindow>
makeWindow(const std::shared_ptr<database::SQLiteNoteRepository>& repository) {
    auto notes = std::make_shared<core::services::NoteService>(repository);
    auto window = std::make_unique<ui::windows::MainWindow>(
        *notes, core::services::FolderService(repository),
        core::services::ClipboardService(repository), core::services::ImportExportService(notes),
        core::services::SecurityService(repository), core::services::DesktopService(repository),
        core::services::BackupService(repository));
    // The same size in every run and every start-up keeps the timings comparable.
    window->resize(1100, 720);
    window->show();
    return window;
}

// Start-up in a process of its own: from main() to the first idle turn of the
// event loop after the window is shown.
int startup(const QString& mode, const QString& corpus) {
    // These objects live until exec returns, so the window stays shown while the timer fires.
    std::shared_ptr<database::SQLiteNoteRepository> repository;
    std::unique_ptr<QMainWindow> bare;
    std::unique_ptr<ui::windows::MainWindow> window;
    QTemporaryDir dir;
    // Only "bare" skips the database; every other mode opens whatever --corpus= names, which is
    // how session points "empty" at its empty file.
    if (mode == QStringLiteral("bare")) {
        bare = std::make_unique<QMainWindow>();
        bare->resize(1100, 720);
        bare->show();
    } else {
        const QString path = corpus;
        repository = std::make_shared<database::SQLiteNoteRepository>(path);
        QString error;
        // Exits with code 1 and prints no output line, so session drops this sample.
        if (!repository->open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        window = makeWindow(repository);
    }
    // Fires on the first loop turn after the window is shown and prints the two numbers session
    // parses: ms since main started, then peak MB.
    QTimer::singleShot(0, [] {
        std::printf("%.1f %.1f\n", processClock.nsecsElapsed() / 1e6, peakMemoryMb());
        QApplication::quit();
    });
    return QApplication::exec();
}

// Takes the vector by value because it sorts it. {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5, and an
// empty vector gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The C API on the same file: `sql` (with `bound` as its one parameter when
// not empty) stepped to the end, median of five after one warm-up.
double cApiMs(const QString& path, const char* sql, const QString& bound) {
    sqlite3* db = nullptr;
    // Opens the file read-only, so the corpus is never changed; returns -1 when it cannot be
    // opened.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    std::vector<double> times;
    // Makes six passes; the first (i = 0) only warms up and is discarded, which leaves five for
    // the median. Each timing spans prepare, bind, stepping and finalize.
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        const QByteArray text = bound.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bound text.
        if (!bound.isEmpty())
            sqlite3_bind_text(statement, 1, text.constData(), -1, SQLITE_TRANSIENT);
        // Reading the first two columns makes each row's values be fetched, not just stepped past.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            (void)sqlite3_column_int64(statement, 0);
            (void)sqlite3_column_text(statement, 1);
        }
        sqlite3_finalize(statement);
        if (i > 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
    }
    sqlite3_close(db);
    return median(times);
}

// What the window's search thread does for one key, measured as cApiMs
// measures: the ranking of every hit, then the first 20 results (a screen, as the window asks for
// first) with their highlights and snippets.
double searcherMs(const QString& path, const QString& query) {
    // One searcher serves all six passes, so the five timed passes run warm.
    quillarium::database::SQLiteNoteSearcher searcher(path);
    std::vector<double> times;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const auto ranking = searcher.rankNotes(query, &error);
        // Returns -1 on any error, which ends the measurement for this query.
        if (!ranking)
            return -1;
        // Takes at most the first 20 ranked ids; with 7 hits, all 7 are requested.
        const std::vector<qint64> first(ranking->begin(),
                                        ranking->begin() +
                                            std::min<std::ptrdiff_t>(20, std::ssize(*ranking)));
        if (!searcher.noteResults(query, first, &error))
            return -1;
        if (i > 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// A quoted FTS5 string followed by * makes a prefix query, so "vo" becomes the quoted "vo" with a
// trailing *.
QString ftsPrefix(const QString& word) {
    return QStringLiteral("\"%1\"*").arg(word);
}

// Holds one entry per measurement recorded under a label; "clear the search" gets two entries per
// run.
struct Row {
    std::vector<double> block;
    std::vector<double> done;
};

int session(const QString& corpus, int runs, int startupRuns, const QString& program) {
    // Start-up figures, each in a fresh process, medians of `startupRuns`; the
    // three kinds take turns, so that the machine's moods reach each alike.
    std::map<QString, std::vector<double>> startMs;
    std::map<QString, std::vector<double>> startMb;
    // The empty database is created (schema and all) before it is timed.
    QTemporaryDir emptyDir;
    const QString emptyPath = emptyDir.filePath(QStringLiteral("empty.db"));
    {
        database::SQLiteNoteRepository empty(emptyPath);
        QString error;
        if (!empty.open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    // Each round starts one child per mode, always in the same order, each running this same
    // program with --startup=.
    for (int run = 0; run < startupRuns; ++run) {
        for (const QString& mode :
             {QStringLiteral("bare"), QStringLiteral("empty"), QStringLiteral("corpus")}) {
            QProcess child;
            child.start(program, {QStringLiteral("--startup=") + mode,
                                  QStringLiteral("--corpus=") +
                                      (mode == QStringLiteral("empty") ? emptyPath : corpus)});
            // Waits up to 120 s. Only output of exactly two numbers is kept, so a failed or slow
            // child just leaves one sample fewer.
            child.waitForFinished(120000);
            const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
            if (parts.size() == 2) {
                startMs[mode].push_back(parts[0].toDouble());
                startMb[mode].push_back(parts[1].toDouble());
            }
        }
    }

    // common is a fixed short prefix; rare is taken from the corpus in each run.
    const QString common = QStringLiteral("vo");
    QString rare;
    std::vector<std::pair<QString, Row>> rows;
    // Looks a row up by its label and appends it on first use, so the table keeps the order in
    // which actions were first recorded.
    auto rowFor = [&rows](const QString& name) -> Row& {
        for (auto& [label, row] : rows) {
            if (label == name)
                return row;
        }
        rows.emplace_back(name, Row{});
        return rows.back().second;
    };
    double peak = 0;

    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("session.db"));
        // Each run works on a copy, so the changes below never reach the cached corpus, which the
        // C API figures later read unchanged.
        QFile::copy(corpus, path);
        auto repository = std::make_shared<database::SQLiteNoteRepository>(path);
        QString error;
        if (!repository->open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // One 500 KB note (and a rare word to look for: the title of the oldest note).
        core::services::NoteService notes(repository);
        const auto big = notes.createNote(0, &error);
        QString text;
        // Summaries only, so that the set-up does not raise the peak memory.
        const auto sample =
            notes.summaries(core::models::NoteView::Active, std::nullopt, 0, 400, &error);
        // value_or(1) makes the offset below 0 when counting fails.
        const qint64 listed =
            notes.count(core::models::NoteView::Active, std::nullopt, &error).value_or(1);
        // Takes the last row of the Active list; the first word of its title, lower-cased, becomes
        // the rare query.
        const auto oldest = notes.summaries(core::models::NoteView::Active, std::nullopt,
                                            static_cast<int>(listed - 1), 1, &error);
        rare = oldest.front().title.section(QLatin1Char(' '), 0, 0).toLower();
        // Cycles through the sampled notes and appends each body until the text reaches 500000
        // characters.
        for (std::size_t i = 0; text.size() < 500000; ++i) {
            const auto body = notes.note(sample[i % sample.size()].id, &error);
            text += body->plainText + QLatin1Char('\n');
        }
        QTextDocument document;
        document.setPlainText(text);
        // The body is stored as HTML from QTextDocument, the same form the corpus uses for note
        // bodies.
        notes.updateNote(big->id, QStringLiteral("The long one"), document.toHtml(), &error);
        // Uses row 300 of the sample, or its last row when fewer rows were returned.
        const qint64 ordinaryId = sample[std::min<std::size_t>(sample.size() - 1, 300)].id;
        // A folder of 50 notes and 50 notes in the trash, spread over the whole list, as
        // a user who files and deletes now and then has them.
        core::models::Folder folder;
        folder.name = QStringLiteral("Bench folder");
        if (!repository->createFolder(folder, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // Produces about 100 evenly spaced offsets; with 20001 listed notes, step is 198 and the
        // offsets run from 198 to 19800. Odd i go to the folder, even i to the trash, and the
        // ordinary note is skipped.
        const int step = static_cast<int>(std::max<qint64>(listed / 101, 1));
        for (int i = 1; i <= 100; ++i) {
            const auto spread =
                notes.summaries(core::models::NoteView::Active, std::nullopt, i * step, 1, &error);
            if (spread.empty() || spread.front().id == ordinaryId)
                continue;
            if (i % 2 ? !repository->assignFolder(spread.front().id, folder.id, &error)
                      : !repository->softDeleteNote(spread.front().id, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }

        auto window = makeWindow(repository);
        // There is no action here: the loop runs until 200 ms after its first turn, so work queued
        // by creating and showing the window finishes before timing begins.
        measure([] {}, [] { return true; }, 200);
        // The first line edit is only a fallback; the one named "Search notes" replaces it when
        // found.
        auto* search = window->findChild<QLineEdit*>();
        for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == QStringLiteral("Search notes"))
                search = edit;
        }
        QTextEdit* editor = nullptr;
        for (QTextEdit* edit : window->findChildren<QTextEdit*>()) {
            if (edit->accessibleName() == QStringLiteral("Note body"))
                editor = edit;
        }
        QComboBox* views = nullptr;
        QComboBox* folders = nullptr;
        for (QComboBox* box : window->findChildren<QComboBox*>()) {
            if (box->accessibleName() == QStringLiteral("Note view"))
                views = box;
            if (box->accessibleName() == QStringLiteral("Folder filter"))
                folders = box;
        }
        auto* list = window->findChild<ui::windows::NoteListView*>();
        auto* model = list->noteModel();
        bool changed = false;
        QObject::connect(model, &QAbstractItemModel::dataChanged, [&changed] { changed = true; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [&changed] { changed = true; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [&changed] { changed = true; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, [&changed] { changed = true; });

        const auto record = [&](const QString& name, const Measurement& m) {
            Row& row = rowFor(name);
            row.block.push_back(m.maxBlockMs);
            row.done.push_back(m.doneMs);
        };
        // Makes one measurement per letter, each labelled with the text typed so far, for example
        // "common word: key "v"" and then "... "vo"". A measurement is done when the window no
        // longer reports a search in progress.
        const auto typeWord = [&](const QString& word, const QString& label) {
            search->setFocus();
            for (qsizetype i = 0; i < word.size(); ++i) {
                const QChar c = word.at(i);
                record(QStringLiteral("%1 key \"%2\"").arg(label, word.left(i + 1)),
                       measure([&] { sendKey(search, keyOf(c), QString(c)); },
                               [&] { return !window->isSearching(); }));
            }
        };
        // Ctrl+A followed by Backspace empties the field in one measured action. done holds at
        // once, so this row mainly reports blocking.
        const auto clearSearch = [&](const QString& label) {
            record(label, measure(
                              [&] {
                                  sendKey(search, Qt::Key_A, QString(), Qt::ControlModifier);
                                  sendKey(search, Qt::Key_Backspace, QString());
                              },
                              [] { return true; }));
        };

        typeWord(common, QStringLiteral("common word:"));
        clearSearch(QStringLiteral("clear the search"));
        typeWord(rare, QStringLiteral("rare word:"));
        clearSearch(QStringLiteral("clear the search"));

        // With done always true, "results shown" is the time to the first loop turn after the
        // action, so the longest block is the figure that matters.
        record(QStringLiteral("open a note (row 1)"),
               measure([&] { list->setCurrentRow(1); }, [] { return true; }));
        record(QStringLiteral("open a note far down"),
               measure([&] { window->loadNote(ordinaryId); }, [] { return true; }));
        // A save ends with the note count in the status bar.
        bool saved = false;
        // A status message ending in " notes" marks a completed save; this connection lasts as
        // long as this run's window.
        QObject::connect(window->statusBar(), &QStatusBar::messageChanged,
                         [&saved](const QString& message) {
                             if (message.endsWith(QStringLiteral(" notes")))
                                 saved = true;
                         });
        const auto autosave = [&](const QString& name) {
            editor->setFocus();
            saved = false;
            // One typed "x" starts the autosave, and up to 20 s are allowed for the save to be
            // reported.
            record(name, measure([&] { sendKey(editor, Qt::Key_X, QStringLiteral("x")); },
                                 [&] { return saved; }, 60, 20000));
        };
        autosave(QStringLiteral("autosave, 2 KB note (key to saved row)"));
        record(QStringLiteral("open the 500 KB note"),
               measure([&] { window->loadNote(big->id); }, [] { return true; }));
        // The same autosave, now on the 500 KB note that was just opened.
        autosave(QStringLiteral("autosave, 500 KB note (key to saved row)"));
        record(QStringLiteral("switch to Archived"),
               measure([&] { views->setCurrentIndex(2); }, [] { return true; }));
        record(QStringLiteral("switch back to Active"),
               measure([&] { views->setCurrentIndex(0); }, [] { return true; }));
        record(QStringLiteral("scroll to the end of the list read so far"),
               measure([&] { list->scrollToBottom(); }, [] { return true; }));
        record(QStringLiteral("switch to Trash (50 notes)"),
               measure([&] { views->setCurrentIndex(3); }, [] { return true; }));
        record(QStringLiteral("switch from Trash to Active"),
               measure([&] { views->setCurrentIndex(0); }, [] { return true; }));
        // The folder is found by its name in the combo rather than by a fixed index.
        record(QStringLiteral("pick a folder of 50 notes"),
               measure([&] { folders->setCurrentIndex(folders->findText(folder.name)); },
                       [] { return true; }));
        record(QStringLiteral("back to all folders"),
               measure([&] { folders->setCurrentIndex(0); }, [] { return true; }));
        // Memory is read while the window still exists; the reported figure is the largest over
        // all runs.
        peak = std::max(peak, peakMemoryMb());
        // The window is destroyed explicitly, before this run's repository and temporary folder go
        // out of scope.
        window.reset();
    }

    // Output is Markdown tables with one row per action label, each showing medians over all
    // recorded samples.
    std::printf("\n| Action | Longest block (median ms) | Results shown after (median ms) |\n");
    std::printf("|---|---|---|\n");
    for (const auto& [name, row] : rows) {
        std::printf("| %s | %.1f | %.1f |\n", qPrintable(name), median(row.block),
                    median(row.done));
    }
    std::printf("\n| Start-up to idle | median ms | peak MB |\n|---|---|---|\n");
    for (const QString& mode :
         {QStringLiteral("bare"), QStringLiteral("empty"), QStringLiteral("corpus")}) {
        std::printf("| %s | %.1f | %.1f |\n", qPrintable(mode), median(startMs[mode]),
                    median(startMb[mode]));
    }
    std::printf("\nPeak memory of the session process: %.1f MB\n", peak);

    std::printf("\n| SQLite C API on the same file | median ms |\n|---|---|\n");
    // These queries run on the original corpus, not a session copy, so they see none of the
    // folder, trashed notes or 500 KB note added in the runs.
    std::printf("| first 200 titles of the Active list | %.2f |\n",
                cApiMs(corpus,
                       "SELECT id, title FROM notes WHERE deleted_at IS NULL AND is_archived = 0 "
                       "AND note_type = 'note' ORDER BY is_pinned DESC, updated_at DESC, id DESC "
                       "LIMIT 200",
                       QString()));
    const char* top50 = "SELECT notes.id, notes.title FROM notes_fts JOIN notes ON notes.id = "
                        "notes_fts.rowid WHERE notes_fts MATCH ? AND notes.deleted_at IS NULL "
                        "ORDER BY bm25(notes_fts), notes.updated_at DESC LIMIT 50";
    // Tries every prefix of both words, for example "v" and then "vo".
    for (const QString& word : {common, rare}) {
        for (qsizetype n = 1; n <= word.size(); ++n) {
            std::printf("| top 50 by rank for \"%s\" | %.2f |\n", qPrintable(word.left(n)),
                        cApiMs(corpus, top50, ftsPrefix(word.left(n))));
        }
    }

    // Side by side, each warm, on one connection of its own.
    std::printf("\n| Query | C API top 50 (ms) | search thread: rank all + first 20 results (ms) "
                "| ratio |\n|---|---|---|---|\n");
    for (const QString& word : {common, rare}) {
        for (qsizetype n = 1; n <= word.size(); ++n) {
            const QString query = word.left(n);
            // Both sides are measured warm on separate connections; a ratio above 1 means the
            // searcher took longer.
            const double api = cApiMs(corpus, top50, ftsPrefix(query));
            const double ours = searcherMs(corpus, query);
            std::printf("| \"%s\" | %.2f | %.2f | %.2fx |\n", qPrintable(query), api, ours,
                        ours / api);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The clock starts before QApplication, so start-up times include its construction.
    processClock.start();
    QApplication app(argc, argv);
    QString corpus;
    QString startupMode;
    int runs = 3;
    int startupRuns = 0;
    // mid(1) skips the program name, and each mid offset below equals the length of its flag's
    // prefix, for example 9 for "--corpus=". Invalid or non-positive counts become 1.
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument.startsWith(QStringLiteral("--corpus=")))
            corpus = argument.mid(9);
        else if (argument.startsWith(QStringLiteral("--startup=")))
            startupMode = argument.mid(10);
        else if (argument.startsWith(QStringLiteral("--runs=")))
            runs = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(QStringLiteral("--startup-runs=")))
            startupRuns = std::max(1, argument.mid(15).toInt());
    }
    // In start-up mode the program runs one start-up and exits; the corpus check below does not
    // apply, since "bare" needs no file.
    if (!startupMode.isEmpty())
        return startup(startupMode, corpus);
    if (corpus.isEmpty() || !QFile::exists(corpus)) {
        std::fprintf(stderr, "usage: bench_session --corpus=PATH [--runs=N] [--startup-runs=M]\n"
                             "(write a corpus with quillarium_bench_corpus --notes N PATH)\n");
        return 2;
    }
    // --startup-runs defaults to the number of runs, and applicationFilePath makes the children
    // run this same program.
    return session(corpus, runs, startupRuns > 0 ? startupRuns : runs,
                   QApplication::applicationFilePath());
}
