#include "platform/SecureStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

// The Secret Service (gnome-keyring, KeePassXC, ...) on the session bus, one
// item per key. Every call runs asynchronously on a private GLib main context
// that only this file iterates, under one deadline per operation: a daemon that
// never answers cannot freeze the window, and no Qt event is dispatched while
// the GUI thread waits. Nothing here ever asks the service to unlock anything,
// because unlocking may open a prompt that no one answers; a locked keyring is
// reported as a failure instead.

namespace quillarium::platform {
namespace {

constexpr guint OperationTimeoutMs = 10000;
constexpr auto LockedReason = "the keyring is locked";

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Items are told apart from other programs' by this schema name and from each
// other by the "key" attribute.
const SecretSchema* storeSchema() {
    static const SecretSchema schema = [] {
        SecretSchema result{};
        result.name = "Quillarium.SecureStore";
        result.flags = SECRET_SCHEMA_NONE;
        result.attributes[0].name = "key";
        result.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return result;
    }();
    return &schema;
}

AttributesPtr attributesFor(const QString& key) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("key"), g_strdup(key.toUtf8().constData()));
    return AttributesPtr(table);
}

QByteArray labelFor(const QString& key) {
    return (QStringLiteral("Quillarium/") + key).toUtf8();
}

// The context the store's calls complete on. It is never destroyed: libsecret
// keeps one shared connection to the service whose signals are bound to it.
GMainContext* storeContext() {
    static GMainContext* context = g_main_context_new();
    return context;
}

// One store operation: makes the private context the thread's default while it
// lives, so that libsecret completes every call there, and cancels whatever is
// still pending when the deadline passes.
class Operation {
public:
    explicit Operation(const char* verb)
        : m_verb(verb)
        , m_cancellable(g_cancellable_new())
        , m_deadline(g_timeout_source_new(OperationTimeoutMs)) {
        g_main_context_push_thread_default(storeContext());
        g_source_set_callback(m_deadline, &Operation::expire, m_cancellable, nullptr);
        g_source_attach(m_deadline, storeContext());
    }
    ~Operation() {
        g_source_destroy(m_deadline);
        g_source_unref(m_deadline);
        g_object_unref(m_cancellable);
        g_main_context_pop_thread_default(storeContext());
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Starts one asynchronous call through `start(cancellable, callback,
    // userData)` and iterates the private context until it has completed;
    // completion is guaranteed, by cancellation at the latest.
    template <typename Start>
    GObjectPtr<GAsyncResult> await(Start&& start) {
        GAsyncResult* result = nullptr;
        start(m_cancellable, &Operation::keepResult, &result);
        while (result == nullptr) {
            g_main_context_iteration(storeContext(), TRUE);
        }
        return GObjectPtr<GAsyncResult>(result);
    }

    // "Secret Service read failed (reason)." for a failed call.
    QString failure(const GError* error) const {
        if (error == nullptr) {
            return failure(QStringLiteral("no reason given"));
        }
        if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
            return failure(QString::fromLatin1(LockedReason));
        }
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
            g_cancellable_is_cancelled(m_cancellable)) {
            return failure(
                QStringLiteral("no answer within %1 seconds").arg(OperationTimeoutMs / 1000));
        }
        QString reason = QString::fromUtf8(error->message);
        if (g_dbus_error_is_remote_error(error)) {
            GError* copy = g_error_copy(error);
            g_dbus_error_strip_remote_error(copy);
            reason = QString::fromUtf8(copy->message);
            g_error_free(copy);
        }
        return failure(reason);
    }
    QString failure(const QString& reason) const {
        return QStringLiteral("Secret Service %1 failed (%2).")
            .arg(QString::fromLatin1(m_verb), reason);
    }

private:
    static void keepResult(GObject*, GAsyncResult* result, gpointer userData) {
        *static_cast<GAsyncResult**>(userData) = G_ASYNC_RESULT(g_object_ref(result));
    }
    static gboolean expire(gpointer cancellable) {
        g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
        return G_SOURCE_REMOVE;
    }

    const char* m_verb;
    GCancellable* m_cancellable;
    GSource* m_deadline;
};

// After a failure that is not simply a locked keyring, the shared connection
// may be stale (the daemon restarted); drop it so the next call starts afresh.
void forgetService(const GError* error) {
    if (!g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        secret_service_disconnect();
    }
}

GObjectPtr<SecretService> connectService(Operation& operation, QString* error) {
    GObjectPtr<GAsyncResult> result =
        operation.await([](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, callback, data);
        });
    GError* raw = nullptr;
    GObjectPtr<SecretService> service(secret_service_get_finish(result.get(), &raw));
    ErrorPtr failure(raw);
    if (!service) {
        if (error != nullptr) {
            *error = operation.failure(failure.get());
        }
        forgetService(failure.get());
    }
    return service;
}

// Every item holding `key`, locked ones included; no value when the search
// itself failed.
std::optional<std::vector<GObjectPtr<SecretItem>>>
findItems(Operation& operation, SecretService* service, const QString& key, QString* error) {
    AttributesPtr attributes = attributesFor(key);
    GObjectPtr<GAsyncResult> result = operation.await(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_search(service, storeSchema(), attributes.get(), SECRET_SEARCH_ALL,
                                  cancellable, callback, data);
        });
    GError* raw = nullptr;
    GList* list = secret_service_search_finish(service, result.get(), &raw);
    ErrorPtr failure(raw);
    if (failure) {
        if (error != nullptr) {
            *error = operation.failure(failure.get());
        }
        forgetService(failure.get());
        g_list_free_full(list, g_object_unref);
        return std::nullopt;
    }
    std::vector<GObjectPtr<SecretItem>> items;
    for (GList* node = list; node != nullptr; node = node->next) {
        items.emplace_back(static_cast<SecretItem*>(node->data));
    }
    g_list_free(list);
    return items;
}

bool anyLocked(const std::vector<GObjectPtr<SecretItem>>& items) {
    for (const auto& item : items) {
        if (secret_item_get_locked(item.get())) {
            return true;
        }
    }
    return false;
}

// The collection new items go to. Null when the service has none, or when it
// could not be asked: then `*failed` is set and so is `error`.
GObjectPtr<SecretCollection> defaultCollection(Operation& operation, SecretService* service,
                                               bool* failed, QString* error) {
    GObjectPtr<GAsyncResult> result = operation.await(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                        cancellable, callback, data);
        });
    GError* raw = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_finish(result.get(), &raw));
    ErrorPtr failure(raw);
    *failed = static_cast<bool>(failure);
    if (failure) {
        if (error != nullptr) {
            *error = operation.failure(failure.get());
        }
        forgetService(failure.get());
        return {};
    }
    return collection;
}

// Whether "no item" cannot be trusted because a locked default keyring might
// hide it. False with `error` set when the service could not be asked.
bool defaultCollectionLocked(Operation& operation, SecretService* service, bool* locked,
                             QString* error) {
    bool failed = false;
    GObjectPtr<SecretCollection> collection = defaultCollection(operation, service, &failed, error);
    if (failed) {
        return false;
    }
    *locked = collection && secret_collection_get_locked(collection.get());
    return true;
}

template <typename Finish>
bool finishItemCall(Operation& operation, GAsyncResult* result, Finish&& finish, QString* error) {
    GError* raw = nullptr;
    const bool ok = finish(result, &raw);
    ErrorPtr failure(raw);
    if (!ok || failure) {
        if (error != nullptr) {
            *error = operation.failure(failure.get());
        }
        forgetService(failure.get());
        return false;
    }
    return true;
}

bool deleteItem(Operation& operation, SecretItem* item, QString* error) {
    GObjectPtr<GAsyncResult> result = operation.await(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_item_delete(item, cancellable, callback, data);
        });
    return finishItemCall(
        operation, result.get(),
        [&](GAsyncResult* r, GError** e) { return secret_item_delete_finish(item, r, e); }, error);
}

} // namespace

bool secureStoreAvailable() {
    Operation operation("connection");
    return static_cast<bool>(connectService(operation, nullptr));
}

bool secureStoreWrite(const QString& key, const QByteArray& data, QString* error) {
    Operation operation("write");
    GObjectPtr<SecretService> service = connectService(operation, error);
    if (!service) {
        return false;
    }
    auto items = findItems(operation, service.get(), key, error);
    if (!items) {
        return false;
    }
    if (anyLocked(*items)) {
        if (error != nullptr) {
            *error = operation.failure(QString::fromLatin1(LockedReason));
        }
        return false;
    }
    SecretValuePtr value(
        secret_value_new(data.constData(), data.size(), "application/octet-stream"));

    if (!items->empty()) {
        SecretItem* item = items->front().get();
        GObjectPtr<GAsyncResult> result = operation.await(
            [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData) {
                secret_item_set_secret(item, value.get(), cancellable, callback, userData);
            });
        if (!finishItemCall(
                operation, result.get(),
                [&](GAsyncResult* r, GError** e) {
                    return secret_item_set_secret_finish(item, r, e);
                },
                error)) {
            return false;
        }
        // One entry per key: older duplicates would shadow the new data.
        for (std::size_t i = 1; i < items->size(); ++i) {
            if (!deleteItem(operation, (*items)[i].get(), error)) {
                return false;
            }
        }
        return true;
    }

    bool failed = false;
    GObjectPtr<SecretCollection> collection =
        defaultCollection(operation, service.get(), &failed, error);
    if (failed) {
        return false;
    }
    if (!collection) {
        if (error != nullptr) {
            *error = operation.failure(QStringLiteral("there is no default keyring"));
        }
        return false;
    }
    if (secret_collection_get_locked(collection.get())) {
        if (error != nullptr) {
            *error = operation.failure(QString::fromLatin1(LockedReason));
        }
        return false;
    }
    AttributesPtr attributes = attributesFor(key);
    const QByteArray label = labelFor(key);
    GObjectPtr<GAsyncResult> result = operation.await(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_item_create(collection.get(), storeSchema(), attributes.get(), label.constData(),
                               value.get(), SECRET_ITEM_CREATE_NONE, cancellable, callback, data);
        });
    GError* raw = nullptr;
    GObjectPtr<SecretItem> created(secret_item_create_finish(result.get(), &raw));
    ErrorPtr failure(raw);
    if (!created) {
        if (error != nullptr) {
            *error = operation.failure(failure.get());
        }
        forgetService(failure.get());
        return false;
    }
    return true;
}

SecureStoreReadStatus secureStoreReadEntry(const QString& key, QByteArray* data, QString* error) {
    Operation operation("read");
    GObjectPtr<SecretService> service = connectService(operation, error);
    if (!service) {
        return SecureStoreReadStatus::Failed;
    }
    auto items = findItems(operation, service.get(), key, error);
    if (!items) {
        return SecureStoreReadStatus::Failed;
    }
    if (items->empty()) {
        bool locked = false;
        if (!defaultCollectionLocked(operation, service.get(), &locked, error)) {
            return SecureStoreReadStatus::Failed;
        }
        if (locked) {
            if (error != nullptr) {
                *error = operation.failure(QString::fromLatin1(LockedReason));
            }
            return SecureStoreReadStatus::Failed;
        }
        return SecureStoreReadStatus::NotFound;
    }
    SecretItem* item = items->front().get();
    if (secret_item_get_locked(item)) {
        if (error != nullptr) {
            *error = operation.failure(QString::fromLatin1(LockedReason));
        }
        return SecureStoreReadStatus::Failed;
    }
    GObjectPtr<GAsyncResult> result =
        operation.await([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer ud) {
            secret_item_load_secret(item, cancellable, callback, ud);
        });
    if (!finishItemCall(
            operation, result.get(),
            [&](GAsyncResult* r, GError** e) { return secret_item_load_secret_finish(item, r, e); },
            error)) {
        return SecureStoreReadStatus::Failed;
    }
    SecretValuePtr value(secret_item_get_secret(item));
    if (!value) {
        if (error != nullptr) {
            *error = operation.failure(QStringLiteral("the entry has no secret"));
        }
        return SecureStoreReadStatus::Failed;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (data != nullptr) {
        *data = QByteArray(bytes, static_cast<qsizetype>(length));
    }
    return SecureStoreReadStatus::Found;
}

std::optional<QByteArray> secureStoreRead(const QString& key) {
    QByteArray data;
    if (secureStoreReadEntry(key, &data, nullptr) != SecureStoreReadStatus::Found) {
        return std::nullopt;
    }
    return data;
}

bool secureStoreRemove(const QString& key) {
    Operation operation("delete");
    GObjectPtr<SecretService> service = connectService(operation, nullptr);
    if (!service) {
        return false;
    }
    auto items = findItems(operation, service.get(), key, nullptr);
    if (!items || anyLocked(*items)) {
        return false;
    }
    if (items->empty()) {
        // Nothing visible; only a locked default keyring could hide the entry.
        bool locked = false;
        return defaultCollectionLocked(operation, service.get(), &locked, nullptr) && !locked;
    }
    for (const auto& item : *items) {
        if (!deleteItem(operation, item.get(), nullptr)) {
            return false;
        }
    }
    return true;
}

QString secureStoreName() {
    return QStringLiteral("the Secret Service (desktop keyring)");
}

} // namespace quillarium::platform
