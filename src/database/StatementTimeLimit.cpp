#include "database/StatementTimeLimit.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace quillarium::database {

namespace {

// SQLite instructions between two looks at the clock: a few microseconds of
// work, so the clock costs nothing noticeable and the limit is kept to well
// under a millisecond.
constexpr int kInstructionsPerCheck = 1000;

// The sqlite3* under a QSQLITE connection when the driver runs the same SQLite
// library as this program, nullptr otherwise.
sqlite3* sameLibraryHandle(const QSqlDatabase& database) {
    if (!database.isOpen() || database.driver() == nullptr) {
        return nullptr;
    }
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    // A driver with a copy of SQLite of its own (another version) must not be
    // reached through this library's functions.
    QSqlQuery version(database);
    if (!version.exec(QStringLiteral("SELECT sqlite_version()")) || !version.next() ||
        version.value(0).toString() != QLatin1String(sqlite3_libversion())) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

StatementTimeLimit::StatementTimeLimit(std::chrono::milliseconds limit)
    : m_limit(limit) {}

StatementTimeLimit::~StatementTimeLimit() {
    detach();
}

bool StatementTimeLimit::attach(const QSqlDatabase& database) {
    detach();
    m_handle = sameLibraryHandle(database);
    if (m_handle == nullptr) {
        return false;
    }
    m_statement = nullptr;
    m_clock.invalidate();
    sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &StatementTimeLimit::onTrace,
                     this);
    sqlite3_progress_handler(m_handle, kInstructionsPerCheck, &StatementTimeLimit::onProgress,
                             this);
    return true;
}

void StatementTimeLimit::detach() {
    if (m_handle == nullptr) {
        return;
    }
    sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
    m_handle = nullptr;
    m_statement = nullptr;
}

int StatementTimeLimit::onTrace(unsigned type, void* context, void* statement, void* detail) {
    auto* self = static_cast<StatementTimeLimit*>(context);
    if (type == SQLITE_TRACE_STMT) {
        // SQLite passes the text of a statement it runs inside another one
        // (the index's own, VACUUM's, a trigger's) as an SQL comment, "-- ...";
        // the program's own statements never start with one.
        const char* sql = static_cast<const char*>(detail);
        if (sql == nullptr || qstrncmp(sql, "--", 2) != 0) {
            self->m_statement = statement;
            self->m_clock.start();
        }
    } else if (type == SQLITE_TRACE_ROW && statement == self->m_statement) {
        self->m_clock.start();
    }
    return 0;
}

int StatementTimeLimit::onProgress(void* context) {
    const auto* self = static_cast<const StatementTimeLimit*>(context);
    // Non-zero makes SQLite abort the running statement with SQLITE_INTERRUPT.
    return self->m_lifts == 0 && self->m_clock.isValid() &&
                   self->m_clock.elapsed() > self->m_limit.count()
               ? 1
               : 0;
}

StatementTimeLimit::Lift::Lift(StatementTimeLimit& owner)
    : m_owner(owner) {
    ++m_owner.m_lifts;
}

StatementTimeLimit::Lift::~Lift() {
    --m_owner.m_lifts;
}

} // namespace quillarium::database
