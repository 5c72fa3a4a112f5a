#include "database/IndexCompaction.h"

#include "database/StorageSupport.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace quillarium::database {

namespace {

// Pages written per slice: 10-25 ms on a 100,000-note index.
constexpr int kPagesPerSlice = 64;
// A pause between slices, so that the window's own work comes first.
constexpr int kPauseMs = 5;

std::optional<qint64> totalChanges(QSqlDatabase& database) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!execDirect(query, QStringLiteral("SELECT total_changes()"), QString(), nullptr) ||
        !query.next()) {
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

} // namespace

IndexCompaction::IndexCompaction(QSqlDatabase& database, QString table)
    : m_database(database)
    , m_table(std::move(table)) {
    m_timer.setInterval(kPauseMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (!runSlice()) {
            m_timer.stop();
        }
    });
}

void IndexCompaction::start() {
    if (QCoreApplication::instance() != nullptr) {
        m_timer.start();
    }
}

void IndexCompaction::stop() {
    m_timer.stop();
}

bool IndexCompaction::runSlice() {
    if (!m_database.isOpen()) {
        return false;
    }
    const std::optional<qint64> before = totalChanges(m_database);
    // A slice never waits for another connection's lock: it is tried again
    // at the next turn instead.
    QSqlQuery timeout(m_database);
    execDirect(timeout, QStringLiteral("PRAGMA busy_timeout = 0"), QString(), nullptr);
    QSqlQuery merge(m_database);
    const bool merged = execDirect(merge,
                                   QStringLiteral("INSERT INTO %1(%1, rank) VALUES('merge', -%2)")
                                       .arg(m_table)
                                       .arg(kPagesPerSlice),
                                   QString(), nullptr);
    const bool busy = !merged && merge.lastError().nativeErrorCode() == QLatin1String("5");
    execDirect(timeout, QStringLiteral("PRAGMA busy_timeout = 5000"), QString(), nullptr);
    if (busy) {
        return true;
    }
    const std::optional<qint64> after = totalChanges(m_database);
    // A merge that finds nothing to do changes no more than its own row.
    return merged && before && after && *after - *before > 1;
}

} // namespace quillarium::database
