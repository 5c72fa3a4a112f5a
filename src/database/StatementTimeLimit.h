#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>

#include <chrono>

struct sqlite3;

namespace quillarium::database {

// How long one ordinary statement of the window's connection may run before
// SQLite aborts it. Twice the busy time-out (5 s): a statement may first wait
// that long for another program's lock and then still have as long again for
// its own work. The slowest ordinary statements on 100,000 notes take well
// under a second (a large note saved with its index entry, a count or a page
// of a view, a search of the clipboard history), so only a statement that is
// stuck, or a file far beyond anything the program is built for, reaches it.
inline constexpr std::chrono::milliseconds kStatementTimeLimit{10000};

// Bounds how long one statement may run on a connection. SQLite aborts a
// statement that runs past the limit; it then fails with SQLITE_INTERRUPT
// ("interrupted") like any other database error (databaseError words it as
// "The database took too long to answer."), and a statement inside an open
// transaction rolls that transaction back, so nothing is half written.
//
// The clock starts when a statement starts running and again each time it
// returns a row, so a listing read row by row is measured row by row, not as a
// whole. Statements SQLite runs inside another one (the full-text index's own,
// VACUUM's copies) count towards the statement that started them. Time spent
// in C code that runs no SQLite instruction (a busy wait, a sort) is counted
// once the statement runs instructions again.
//
// Long maintenance the program starts itself (backup, integrity check, index
// merges, schema migrations) runs without the limit inside a Lift.
//
// It reaches SQLite through the sqlite3* handle of Qt's QSQLITE driver, so the
// program and the driver must use the same SQLite library: on Debian both use
// the system's libsqlite3; a Qt whose driver carries its own copy of SQLite
// (the default of Qt's Windows builds) must be built with -system-sqlite for
// the limit to apply. attach() compares the two libraries' versions and
// leaves a connection of another SQLite without a limit rather than call into
// it.
class StatementTimeLimit {
public:
    explicit StatementTimeLimit(std::chrono::milliseconds limit = kStatementTimeLimit);
    ~StatementTimeLimit();

    StatementTimeLimit(const StatementTimeLimit&) = delete;
    StatementTimeLimit& operator=(const StatementTimeLimit&) = delete;

    // Installs the limit on the open connection (replacing an earlier one);
    // false when the connection is not one SQLite this program links runs.
    bool attach(const QSqlDatabase& database);
    // Removes the limit; must be called before the attached connection closes.
    void detach();
    bool isAttached() const { return m_handle != nullptr; }
    // The attached connection's SQLite handle, which this program's SQLite
    // library may use directly; nullptr when nothing is attached.
    sqlite3* handle() const { return m_handle; }

    std::chrono::milliseconds limit() const { return m_limit; }

    // While one exists, statements run without the limit (nested lifts are fine).
    class Lift {
    public:
        explicit Lift(StatementTimeLimit& owner);
        ~Lift();
        Lift(const Lift&) = delete;
        Lift& operator=(const Lift&) = delete;

    private:
        StatementTimeLimit& m_owner;
    };

private:
    static int onProgress(void* context);
    static int onTrace(unsigned type, void* context, void* statement, void* detail);

    std::chrono::milliseconds m_limit;
    sqlite3* m_handle = nullptr;
    // The statement the clock measures: the last one started at the outermost level.
    void* m_statement = nullptr;
    QElapsedTimer m_clock;
    int m_lifts = 0;
};

} // namespace quillarium::database
