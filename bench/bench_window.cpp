// Main window benchmarks over a copy of the generated corpus (20,000 notes).
// One MainWindow, built the way start-up builds it and shown on the offscreen
// platform, is measured beside the NoteService call each operation makes:
//
//   refreshNotes_*   MainWindow::refreshNotes for the Active view and for two
//                    searches, each followed by processing the pending events, so
//                    that the list's layout and the painting of its visible rows
//                    are part of the time; beside it the service call alone.
//   saveCurrent_*    MainWindow::saveCurrent of a note with 2 KB, 50 KB and
//                    500 KB of body text after a one-character edit made outside
//                    the measured time; beside it NoteService::updateNote with
//                    the editor's HTML, and QTextEdit::toHtml alone.
//
//   bench_window [--corpus=PATH] [--diagnostics] [Google Benchmark options]
//
// --diagnostics adds, for each refresh, refreshNotes without processing events,
// a repaint of the list alone, and the service call right after such a repaint,
// which together show where the window's time goes.
// Without --benchmark_repetitions it runs 10 repetitions and reports aggregates;
// the table at the end compares the medians of the window and the service.

#include "BenchOptions.h"
#include "Corpus.h"

#include "core/services/BackupService.h"
#include "core/services/ClipboardService.h"
#include "core/services/DesktopService.h"
#include "core/services/FolderService.h"
#include "core/services/ImportExportService.h"
#include "core/services/NoteService.h"
#include "core/services/SecurityService.h"
#include "database/SQLiteNoteRepository.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListRoles.h"

#include <benchmark/benchmark.h>

#include "ui/windows/NoteListView.h"
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using namespace quillarium;
using core::models::NoteView;

// The measured variants of an operation; the closing table compares each with kService.
constexpr const char* kWindow = "window";
constexpr const char* kService = "service";
constexpr const char* kToHtml = "editor_toHtml"; // saves only: the editor's part of the HTML
// Diagnostics (--diagnostics): the two halves of a measured refresh.
constexpr const char* kRefreshOnly = "refresh_unpainted"; // refreshNotes, events left pending
constexpr const char* kPaintOnly = "repaint_list";        // repainting the list's visible rows
constexpr const char* kServiceAfterPaint =
    "service_after_repaint"; // the service, caches as in the window

// The most the window may add to a listing or search: its median at most this
// many times the service call's.
constexpr double kRefreshTarget = 3.0;

// Counts paint events of one widget (the note list's viewport), so that each
// benchmark can show that painting happened inside the measured time.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs what a refresh leaves queued, as the event loop would right after it. For
// search hits the first pass delivers the update request (the list is painted
// before its rows are laid out) and the list's delayed item layout, which asks
// for another update; the second pass paints the visible rows. A third pass
// paints nothing more (the list_paints counter stays the same).
void processPendingEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A note created for the save benchmarks.
struct LongNote {
    std::string label;
    qint64 id = 0;
    QString title;
    qsizetype plainBytes = 0;
    qsizetype htmlBytes = 0;
};

// Everything one run shares: the repository over the copied corpus, the services
// built as start-up builds them, the window and the widgets the benchmarks drive.
struct Session {
    std::shared_ptr<database::SQLiteNoteRepository> repository;
    std::shared_ptr<core::services::NoteService> notes;
    std::unique_ptr<ui::windows::MainWindow> window;
    QLineEdit* searchBox = nullptr;
    ui::windows::NoteListView* noteList = nullptr;
    QTextEdit* editor = nullptr;
    PaintCounter* listPaints = nullptr;
    qint64 startupNoteId = 0; // the note the window opened at start-up

    bool open(const QString& path, QString* error) {
        repository = std::make_shared<database::SQLiteNoteRepository>(path);
        if (!repository->open(error)) {
            return false;
        }
        notes = std::make_shared<core::services::NoteService>(repository);
        return true;
    }

    bool createWindow(QString* error) {
        window = std::make_unique<ui::windows::MainWindow>(
            *notes, core::services::FolderService(repository),
            core::services::ClipboardService(repository),
            core::services::ImportExportService(notes), core::services::SecurityService(repository),
            core::services::DesktopService(repository), core::services::BackupService(repository));
        window->show();
        processPendingEvents();

        searchBox = findNamed<QLineEdit>(QStringLiteral("Search notes"));
        noteList = findNamed<ui::windows::NoteListView>(QStringLiteral("Note list"));
        editor = findNamed<QTextEdit>(QStringLiteral("Note body"));
        if (searchBox == nullptr || noteList == nullptr || editor == nullptr) {
            *error = QStringLiteral("The window has no search box, note list or editor.");
            return false;
        }
        if (!noteList->currentIndex().isValid()) {
            *error = QStringLiteral("The window opened no note at start-up.");
            return false;
        }
        startupNoteId = noteList->currentIndex().data(ui::windows::IdRole).toLongLong();
        listPaints = new PaintCounter(noteList);
        noteList->viewport()->installEventFilter(listPaints);
        return true;
    }

    template <typename T>
    T* findNamed(const QString& accessibleName) const {
        const auto widgets = window->findChildren<T*>();
        const auto found =
            std::find_if(widgets.begin(), widgets.end(), [&accessibleName](const T* widget) {
                return widget->accessibleName() == accessibleName;
            });
        return found == widgets.end() ? nullptr : *found;
    }

    // Puts text into the search box the way the window's own operations do:
    // with its signals blocked, so no refresh runs.
    void setSearchText(const QString& text) {
        const QSignalBlocker blocker(searchBox);
        searchBox->setText(text);
    }

    // The state every measurement starts from: the Active view, `noteId` open
    // and clean, the list refreshed for `searchText` and painted.
    void prepare(qint64 noteId, const QString& searchText) {
        setSearchText(searchText);
        window->loadNote(noteId);
        window->refreshNotes();
        processPendingEvents();
    }
};

// ---------------------------------------------------------------------------
// Registration.

// Every benchmark name in registration order, for the closing table.
std::vector<std::string>& registeredNames() {
    static std::vector<std::string> names;
    return names;
}

benchmark::internal::Benchmark* registerVariant(const std::string& operation, const char* variant,
                                                std::function<void(benchmark::State&)> measure) {
    const std::string name = operation + "/" + variant;
    registeredNames().push_back(name);
    return benchmark::RegisterBenchmark(name.c_str(), std::move(measure))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The service call refreshNotes makes for `searchText`: the Active view without
// folder filter when it is empty, else the note search. Returns the row count.
std::size_t callService(core::services::NoteService& notes, const QString& searchText,
                        QString* error) {
    if (searchText.isEmpty()) {
        const auto listed = notes.notes(NoteView::Active, std::nullopt, error);
        benchmark::DoNotOptimize(listed.data());
        return listed.size();
    }
    const auto hits = notes.search(searchText, error);
    benchmark::DoNotOptimize(hits.data());
    return hits.size();
}

// Ends the benchmark with the reason when a call failed or returned another count.
bool rowsAsExpected(benchmark::State& state, std::size_t found, std::size_t expected,
                    const QString& error) {
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return false;
    }
    if (found != expected) {
        state.SkipWithError("row count changed");
        return false;
    }
    return true;
}

// refreshNotes with `searchText` in the search box, beside the service call it makes.
void registerRefresh(Session& session, const std::string& operation, const QString& searchText,
                     bool diagnostics) {
    QString error;
    const std::size_t rows = callService(*session.notes, searchText, &error);
    std::fprintf(stderr, "%s: search text \"%s\", %zu rows%s%s\n", operation.c_str(),
                 qPrintable(searchText), rows,
                 error.isEmpty() ? "" : ", FAILED: ", qPrintable(error));
    const std::string failure = error.toStdString();

    // Every variant starts from the same state (the start-up note open, the search
    // text in place, the list refreshed and painted) and counts the list's paints.
    using Loop = std::function<void(benchmark::State&)>;
    const auto add = [&session, &operation, searchText, rows, failure](const char* variant,
                                                                       Loop loop) {
        registerVariant(operation, variant,
                        [&session, searchText, rows, failure, loop](benchmark::State& state) {
                            if (!failure.empty()) {
                                state.SkipWithError(failure.c_str());
                                return;
                            }
                            session.prepare(session.startupNoteId, searchText);
                            const int paintsBefore = session.listPaints->count;
                            loop(state);
                            state.counters["rows"] = static_cast<double>(rows);
                            state.counters["list_paints"] =
                                benchmark::Counter(session.listPaints->count - paintsBefore,
                                                   benchmark::Counter::kAvgIterations);
                        });
    };
    const auto listShowsAllRows = [&session, rows](benchmark::State& state) {
        return rowsAsExpected(state, static_cast<std::size_t>(session.noteList->count()), rows,
                              QString());
    };

    add(kWindow, [&session, listShowsAllRows](benchmark::State& state) {
        for (auto _ : state) {
            session.window->refreshNotes();
            processPendingEvents();
            if (!listShowsAllRows(state)) {
                break;
            }
        }
    });
    add(kService, [&session, searchText, rows](benchmark::State& state) {
        for (auto _ : state) {
            QString message;
            const std::size_t found = callService(*session.notes, searchText, &message);
            if (!rowsAsExpected(state, found, rows, message)) {
                break;
            }
        }
    });
    if (!diagnostics) {
        return;
    }
    // refreshNotes alone: the list is laid out and painted once, after the loop.
    add(kRefreshOnly, [&session, listShowsAllRows](benchmark::State& state) {
        for (auto _ : state) {
            session.window->refreshNotes();
        }
        processPendingEvents();
        listShowsAllRows(state);
    });
    // The painting alone: the visible rows of the refreshed list, repainted at once.
    add(kPaintOnly, [&session](benchmark::State& state) {
        for (auto _ : state) {
            session.noteList->viewport()->repaint();
        }
    });
    // The service call right after a repaint of the list (not measured): what the
    // call costs when painting has just used the caches, as it has in the window.
    add(kServiceAfterPaint, [&session, searchText, rows](benchmark::State& state) {
        for (auto _ : state) {
            state.PauseTiming();
            session.noteList->viewport()->repaint();
            state.ResumeTiming();
            QString message;
            const std::size_t found = callService(*session.notes, searchText, &message);
            if (!rowsAsExpected(state, found, rows, message)) {
                break;
            }
        }
    });
}

// One character typed at the end of the body, or taken away again, so the note
// keeps its size over any number of iterations.
void editOneCharacter(QTextEdit* editor, bool& added) {
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    if (added) {
        cursor.deletePreviousChar();
    } else {
        cursor.insertText(QStringLiteral("x"));
    }
    added = !added;
}

// saveCurrent of `note` after a one-character edit, beside NoteService::updateNote
// with the same title and HTML, and the editor's QTextEdit::toHtml alone.
void registerSave(Session& session, const LongNote& note) {
    const std::string operation = "saveCurrent_" + note.label;
    // What markDirty shows until the save.
    const QString pendingMessage = QStringLiteral("Saving shortly\u2026");

    registerVariant(operation, kWindow, [&session, note, pendingMessage](benchmark::State& state) {
        session.prepare(note.id, QString());
        bool added = false;
        const int paintsBefore = session.listPaints->count;
        for (auto _ : state) {
            // The edit and the editor's repaint of it are not measured.
            state.PauseTiming();
            editOneCharacter(session.editor, added);
            processPendingEvents();
            const bool dirty = session.window->statusBar()->currentMessage() == pendingMessage;
            state.ResumeTiming();
            if (!dirty) {
                state.SkipWithError("the edit did not mark the note dirty");
                break;
            }
            const bool saved = session.window->saveCurrent();
            processPendingEvents();
            if (!saved) {
                state.SkipWithError(qPrintable(session.window->statusBar()->currentMessage()));
                break;
            }
        }
        state.counters["body_bytes"] = static_cast<double>(note.plainBytes);
        state.counters["list_paints"] = benchmark::Counter(session.listPaints->count - paintsBefore,
                                                           benchmark::Counter::kAvgIterations);
    });
    registerVariant(operation, kService, [&session, note](benchmark::State& state) {
        session.prepare(note.id, QString());
        // The two bodies the window alternates between.
        bool added = false;
        const QString before = session.editor->toHtml();
        editOneCharacter(session.editor, added);
        const QString after = session.editor->toHtml();
        editOneCharacter(session.editor, added);
        session.window->saveCurrent(); // the edit made the note dirty; store it unchanged
        processPendingEvents();
        bool second = false;
        for (auto _ : state) {
            QString message;
            if (!session.notes->updateNote(note.id, note.title, second ? after : before,
                                           &message)) {
                state.SkipWithError(qPrintable(message));
                break;
            }
            second = !second;
        }
        state.counters["body_bytes"] = static_cast<double>(note.plainBytes);
    });
    registerVariant(operation, kToHtml, [&session, note](benchmark::State& state) {
        session.prepare(note.id, QString());
        for (auto _ : state) {
            const QString html = session.editor->toHtml();
            benchmark::DoNotOptimize(html.constData());
        }
        state.counters["body_bytes"] = static_cast<double>(note.plainBytes);
    });
}

// A note of at least `plainBytes` of body text made of generated paragraphs,
// stored through the service the way the editor's HTML is stored.
std::optional<LongNote> createLongNote(core::services::NoteService& notes, bench::Corpus& corpus,
                                       const std::string& label, qsizetype plainBytes,
                                       QString* error) {
    const bench::CorpusNote first = corpus.nextNote();
    QStringList paragraphs;
    qsizetype size = 0;
    while (size < plainBytes) {
        const QString text = paragraphs.isEmpty() ? first.plainText : corpus.nextNote().plainText;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            if (size >= plainBytes) {
                break;
            }
            paragraphs.append(paragraph);
            size += paragraph.size() + 1;
        }
    }
    QTextDocument document;
    document.setPlainText(paragraphs.join(QLatin1Char('\n')));

    const auto created = notes.createNote(0, error);
    if (!created) {
        return std::nullopt;
    }
    LongNote note;
    note.label = label;
    note.id = created->id;
    note.title = first.title;
    if (!notes.updateNote(note.id, note.title, document.toHtml(), error)) {
        return std::nullopt;
    }
    const auto stored = notes.note(note.id, error);
    if (!stored) {
        return std::nullopt;
    }
    note.plainBytes = stored->plainText.toUtf8().size();
    note.htmlBytes = stored->contentHtml.toUtf8().size();
    std::fprintf(stderr, "%s: note %lld, %lld bytes of body text, %lld bytes of HTML\n",
                 ("saveCurrent_" + label).c_str(), static_cast<long long>(note.id),
                 static_cast<long long>(note.plainBytes), static_cast<long long>(note.htmlBytes));
    return note;
}

// ---------------------------------------------------------------------------
// Console output plus a closing table of median ratios.

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration;
            if (median || (single && !m_fromMedian[name])) {
                // Every benchmark reports milliseconds per iteration.
                m_times[name] = run.GetAdjustedRealTime();
                m_fromMedian[name] = m_fromMedian[name] || median;
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        char line[256];
        std::snprintf(line, sizeof line, "\n%-26s %-22s %12s %12s %7s  %s\n", "operation",
                      "variant", "median", "service", "ratio", "target");
        out << line;
        for (const std::string& name : registeredNames()) {
            if (m_times.count(name) == 0) {
                continue;
            }
            const std::size_t slash = name.rfind('/');
            const std::string operation = name.substr(0, slash);
            const std::string variant = name.substr(slash + 1);
            const auto service = m_times.find(operation + "/" + kService);
            if (variant == kService || service == m_times.end() || service->second <= 0.0) {
                continue;
            }
            const double time = m_times[name];
            const double ratio = time / service->second;
            std::string target;
            if (operation.rfind("refreshNotes_", 0) == 0 && variant == kWindow) {
                char verdict[64];
                std::snprintf(verdict, sizeof verdict, "%s (at most %.0fx)",
                              ratio <= kRefreshTarget ? "met" : "MISSED", kRefreshTarget);
                target = verdict;
            }
            std::snprintf(line, sizeof line, "%-26s %-22s %9.3f ms %9.3f ms %6.2fx  %s\n",
                          operation.c_str(), variant.c_str(), time, service->second, ratio,
                          target.c_str());
            out << line;
        }
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, bool> m_fromMedian;
};

} // namespace

int main(int argc, char** argv) {
    // The window is shown, but on the offscreen platform: it paints into memory,
    // the same on every machine and without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing the window might write (automatic backups, dialogs' folders) goes
    // into the user's own locations.
    QStandardPaths::setTestModeEnabled(true);

    bench::BenchOptions options;
    if (!bench::initializeBenchmark(argc, argv, &options) ||
        !bench::ensureCorpus(options.corpusPath)) {
        return 1;
    }
    const QString& corpusPath = options.corpusPath;
    const bool diagnostics = options.diagnostics;
    const bool color = options.color;
    QString error;

    // The window saves into its database, so it works on a copy.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "No temporary folder: %s\n", qPrintable(folder.errorString()));
        return 1;
    }
    const QString path = folder.filePath(QStringLiteral("window.db"));
    if (!QFile::copy(corpusPath, path)) {
        std::fprintf(stderr, "Cannot copy the corpus to %s\n", qPrintable(path));
        return 1;
    }
    Session session;
    if (!session.open(path, &error)) {
        std::fprintf(stderr, "Cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }

    // The notes to save, added before the window lists the notes. They are Active
    // notes like the others, so the listing and the searches see them too.
    bench::Corpus longText(bench::Corpus::kSeed + 2);
    std::vector<LongNote> longNotes;
    for (const auto& [label, bytes] : {std::pair<std::string, qsizetype>{"2KB", 2 * 1024},
                                       {"50KB", 50 * 1024},
                                       {"500KB", 500 * 1024}}) {
        auto note = createLongNote(*session.notes, longText, label, bytes, &error);
        if (!note) {
            std::fprintf(stderr, "Cannot create the %s note: %s\n", label.c_str(),
                         qPrintable(error));
            return 1;
        }
        longNotes.push_back(*note);
    }

    if (!session.createWindow(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(
        stderr,
        "window: platform %s, style %s, font %s %gpt, list viewport %dx%d, start-up "
        "note %lld\n",
        qPrintable(QGuiApplication::platformName()), qPrintable(QApplication::style()->name()),
        qPrintable(session.noteList->font().family()), session.noteList->font().pointSizeF(),
        session.noteList->viewport()->width(), session.noteList->viewport()->height(),
        static_cast<long long>(session.startupNoteId));

    // The same queries as the storage benchmarks: every word starting with m
    // (nearly every note) and a word of vocabulary rank 25,000 (a few dozen notes).
    const bench::Corpus corpus;
    registerRefresh(session, "refreshNotes_active", QString(), diagnostics);
    registerRefresh(session, "refreshNotes_one_letter", QStringLiteral("m"), diagnostics);
    registerRefresh(session, "refreshNotes_rare_word", corpus.word(24999), diagnostics);
    for (const LongNote& note : longNotes) {
        registerSave(session, note);
    }

    RatioReporter reporter(color ? benchmark::ConsoleReporter::OO_ColorTabular
                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The window goes before the application object.
    session.window.reset();
    return 0;
}
