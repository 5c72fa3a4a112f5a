#include "database/StorageSupport.h"

#include <QSqlError>

namespace quillarium::database {

QString databaseError(const QSqlQuery& query, const QString& context) {
    return QStringLiteral("%1: %2").arg(context, query.lastError().text());
}

void setError(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
}

QString currentTimeText() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QDateTime timeFromStorage(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QVariant nullableId(qint64 id) {
    return id > 0 ? QVariant(static_cast<qlonglong>(id)) : QVariant();
}

core::models::Note noteFromQuery(const QSqlQuery& query, int firstColumn) {
    core::models::Note note;
    note.id = query.value(firstColumn).toLongLong();
    note.title = query.value(firstColumn + 1).toString();
    note.contentHtml = query.value(firstColumn + 2).toString();
    note.plainText = query.value(firstColumn + 3).toString();
    note.createdAt = timeFromStorage(query.value(firstColumn + 4));
    note.updatedAt = timeFromStorage(query.value(firstColumn + 5));
    note.deletedAt = timeFromStorage(query.value(firstColumn + 6));
    note.isPinned = query.value(firstColumn + 7).toBool();
    note.isArchived = query.value(firstColumn + 8).toBool();
    const QVariant folder = query.value(firstColumn + 9);
    note.folderId = folder.isNull() ? 0 : folder.toLongLong();
    note.noteType = query.value(firstColumn + 10).toString();
    return note;
}

core::models::ClipboardEntry clipboardEntryFromQuery(const QSqlQuery& query, int firstColumn) {
    core::models::ClipboardEntry entry;
    entry.id = query.value(firstColumn).toLongLong();
    entry.content = query.value(firstColumn + 1).toString();
    entry.createdAt = timeFromStorage(query.value(firstColumn + 2));
    entry.lastUsedAt = timeFromStorage(query.value(firstColumn + 3));
    entry.sourceApp = query.value(firstColumn + 4).toString();
    entry.expiresAt = timeFromStorage(query.value(firstColumn + 5));
    return entry;
}

bool prepareAndExec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                    const QString& prepareContext, const QString& executeContext, QString* error) {
    if (!query.prepare(sql)) {
        setError(error, databaseError(query, prepareContext));
        return false;
    }
    for (const QVariant& value : values) {
        // Qt binds a null QString as SQL NULL; text is never meant as NULL here
        // (a missing value is an invalid QVariant), so bind it as empty text.
        if (value.typeId() == QMetaType::QString && value.toString().isNull()) {
            query.addBindValue(QString(QLatin1String("")));
        } else {
            query.addBindValue(value);
        }
    }
    if (!query.exec()) {
        setError(error, databaseError(query, executeContext));
        return false;
    }
    return true;
}

bool execDirect(QSqlQuery& query, const QString& sql, const QString& context, QString* error) {
    if (!query.exec(sql)) {
        setError(error, databaseError(query, context));
        return false;
    }
    return true;
}

Transaction::Transaction(QSqlDatabase& database)
    : m_database(database) {}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::begin(QString* error) {
    if (!m_database.transaction()) {
        setError(error, m_database.lastError().text());
        return false;
    }
    m_active = true;
    return true;
}

bool Transaction::commit(QString* error) {
    if (!m_database.commit()) {
        setError(error, m_database.lastError().text());
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void Transaction::rollback() {
    if (m_active) {
        m_database.rollback();
        m_active = false;
    }
}

bool upsertSettingRow(QSqlDatabase& database, const QString& key, const QString& value,
                      const QString& failureContext, QString* error) {
    QSqlQuery query(database);
    if (!prepareAndExec(query,
                        QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON "
                                       "CONFLICT(key) DO UPDATE SET value = excluded.value"),
                        {key, value}, failureContext, failureContext, error)) {
        return false;
    }
    query.finish();
    return true;
}

bool upsertSetting(QSqlDatabase& database, const QString& key, const QString& value, QString* error,
                   const QString& failureContext) {
    Transaction transaction(database);
    return transaction.begin(error) &&
           upsertSettingRow(database, key, value, failureContext, error) &&
           transaction.commit(error);
}

} // namespace quillarium::database
