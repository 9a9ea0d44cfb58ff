/*
 * Carries the hook's half of the D-Bus exchange over one private libdbus connection. A hook
 * connects, asks which connection owns the application's name, and can then check that
 * connection's process and user, post an event to it and watch for its signals. Method calls block
 * up to a time-out, and signals that arrive meanwhile stay queued until serve() dispatches them
 * through the filter to the handler. A signal sent before watch() has set its match rule may never
 * be delivered, so watch() belongs before anything that could prompt an answer.
 */
#include "claude/HookBus.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <dbus/dbus.h>

#include "claude/HookProtocol.h"

namespace {

// libdbus wants an error initialised before a call may set it, and its text freed afterwards.
// Freeing one that was never set is allowed, so early returns need no special case.
struct ErrorGuard {
    DBusError error;
    ErrorGuard() { dbus_error_init(&error); }
    ~ErrorGuard() { dbus_error_free(&error); }
};

// Takes over the caller's reference and drops it at the end of the scope. Null is accepted, so the
// result of a failed call can be wrapped directly and tested through m. Copying is off because two
// owners would release the same reference twice.
struct MessageRef {
    DBusMessage* m;
    explicit MessageRef(DBusMessage* message) : m(message) {}
    ~MessageRef() {
        if (m) dbus_message_unref(m);
    }
    MessageRef(const MessageRef&) = delete;
    MessageRef& operator=(const MessageRef&) = delete;
};

constexpr int kConnectTimeoutMs = 1000;
constexpr long kMostMessageBytes = 1 << 20;

// The session bus address without autolaunch: the environment, else the user's bus socket.
std::optional<std::string> sessionAddress() {
    // An empty variable counts as unset, here and below. With XDG_RUNTIME_DIR=/run/user/1000 the
    // fallback is unix:path=/run/user/1000/bus, offered only when that socket exists and this user
    // may read and write it.
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return std::string(a);
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        const std::string socket = std::string(run) + "/bus";
        if (::access(socket.c_str(), R_OK | W_OK) == 0) return "unix:path=" + socket;
    }
    return std::nullopt;
}

// The caller owns the returned message and should wrap it in a MessageRef. It is null when libdbus
// runs out of memory.
DBusMessage* busCall(const char* method) {
    return dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", method);
}

// Writes `info` as an a{sv}: an array of entries, each a string key and a variant. Containers
// close from the inside out, variant, entry, then array, because libdbus does not allow a parent
// to be written while its child is open.
bool appendInfo(DBusMessageIter* args, const nlohmann::json& info) {
    DBusMessageIter dict;
    if (!dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict)) return false;
    for (const auto& [key, value] : info.items()) {
        // Tested before the entry is opened, so a skipped value (a fraction, boolean, null, list
        // or object) leaves no half-written entry behind.
        if (!value.is_string() && !value.is_number_integer()) continue;
        DBusMessageIter entry, variant;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* k = key.c_str();
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &k);
        if (value.is_string()) {
            const std::string& s = value.get_ref<const std::string&>();
            // libdbus takes the address of the value, which for a string means the address of a
            // char pointer, hence the local variable.
            const char* v = s.c_str();
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &v);
        } else {
            const auto n = value.get<int64_t>();
            // The variant's type follows the size of the number: 5 goes out as "i", while
            // 3000000000 is above 2147483647 and goes out as "x". A reader has to accept both.
            if (n >= INT32_MIN && n <= INT32_MAX) {
                const dbus_int32_t v = static_cast<dbus_int32_t>(n);
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "i", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &v);
            } else {
                const dbus_int64_t v = n;
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "x", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &v);
            }
        }
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    return dbus_message_iter_close_container(args, &dict);
}

// Calls `each` with the key and the variant's contents of every entry of an a{sv}.
template <class Each> void forEachEntry(DBusMessageIter* dict, Each each) {
    if (dbus_message_iter_get_arg_type(dict) != DBUS_TYPE_ARRAY) return;
    DBusMessageIter entries;
    dbus_message_iter_recurse(dict, &entries);
    // At the end of the array the type reads as invalid, which ends the loop. An entry whose key
    // is no string or whose value is no variant is passed over. The key and the value point into
    // the message, so `each` must copy whatever is to outlive it.
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&entry, &variant);
                each(key, &variant);
            }
        }
        dbus_message_iter_next(&entries);
    }
}

// The text values of a notification's user information; anything else is left out.
std::map<std::string, std::string> readTexts(DBusMessageIter* dict) {
    std::map<std::string, std::string> out;
    forEachEntry(dict, [&](const char* key, DBusMessageIter* value) {
        if (dbus_message_iter_get_arg_type(value) != DBUS_TYPE_STRING) return;
        const char* text = nullptr;
        dbus_message_iter_get_basic(value, &text);
        // Copies both texts out of the message. If a key comes twice, the later value wins.
        out[key] = text;
    });
    return out;
}

} // namespace

std::unique_ptr<HookBus> HookBus::connect() {
    const auto address = sessionAddress();
    if (!address) return nullptr;
    ErrorGuard e;
    // A private connection is shared with nobody in the process, and libdbus requires it to be
    // closed before its last reference goes. The failure path below and the destructor both keep
    // that order.
    DBusConnection* c = dbus_connection_open_private(address->c_str(), &e.error);
    if (!c) return nullptr;
    // Keeps libdbus from ending the process when the bus goes away; serve() reports the loss
    // instead.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    // Answers and decisions are small: a larger message ends the connection before it is
    // read, and the hook with it, as without a running application.
    dbus_connection_set_max_message_size(c, kMostMessageBytes);
    // Our own Hello with a short time-out instead of dbus_bus_register, which waits 25 s on
    // a bus that accepts the connection and never answers: longer than Claude Code gives a hook.
    MessageRef hello(busCall("Hello"));
    MessageRef reply(hello.m
                         ? dbus_connection_send_with_reply_and_block(c, hello.m, kConnectTimeoutMs, &e.error)
                         : nullptr);
    // The bus assigns the unique name in its answer to Hello. It has to be stored in the
    // connection by hand, since dbus_bus_register would otherwise have done so. A missing message,
    // a time-out and an error reply all end here in the same clean-up.
    const char* unique = nullptr;
    if (!reply.m || !dbus_message_get_args(reply.m, &e.error, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID) ||
        !dbus_bus_set_unique_name(c, unique)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    return std::unique_ptr<HookBus>(new HookBus(c));
}

// The flush blocks until queued messages have been written, so nothing sent just before
// destruction is lost in the queue.
HookBus::~HookBus() {
    dbus_connection_flush(connection_);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

// Gives none when nobody owns the name, and also on a time-out of one second or a lost connection.
// The result is a unique name such as ":1.42", which a bus does not give out twice, so later calls
// that use it cannot reach another process that has since taken the well-known name.
std::optional<std::string> HookBus::owner() {
    MessageRef call(busCall("GetNameOwner"));
    const char* name = HookProtocol::kService;
    dbus_message_append_args(call.m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    ErrorGuard e;
    MessageRef reply(dbus_connection_send_with_reply_and_block(connection_, call.m, 1000, &e.error));
    const char* unique = nullptr;
    if (!reply.m || !dbus_message_get_args(reply.m, &e.error, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID))
        return std::nullopt;
    return std::string(unique);
}

std::optional<HookBus::Credentials> HookBus::credentialsOf(const std::string& uniqueName) {
    MessageRef call(busCall("GetConnectionCredentials"));
    const char* name = uniqueName.c_str();
    dbus_message_append_args(call.m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    ErrorGuard e;
    MessageRef reply(dbus_connection_send_with_reply_and_block(connection_, call.m, 1000, &e.error));
    DBusMessageIter args;
    if (!reply.m || !dbus_message_iter_init(reply.m, &args)) return std::nullopt;
    std::optional<dbus_uint32_t> pid, uid;
    // The bus answers with an a{sv} that may hold more than is needed here. Only unsigned 32-bit
    // values are read, and both the process and the user must be among them, or the result is
    // none.
    forEachEntry(&args, [&](const char* key, DBusMessageIter* value) {
        if (dbus_message_iter_get_arg_type(value) != DBUS_TYPE_UINT32) return;
        dbus_uint32_t number = 0;
        dbus_message_iter_get_basic(value, &number);
        if (std::strcmp(key, "ProcessID") == 0) pid = number;
        if (std::strcmp(key, "UnixUserID") == 0) uid = number;
    });
    if (!pid || !uid) return std::nullopt;
    return Credentials{static_cast<pid_t>(*pid), static_cast<uid_t>(*uid)};
}

// False also covers a time-out or a failed call, so it does not by itself prove that the
// connection has gone.
bool HookBus::hasOwner(const std::string& uniqueName) {
    MessageRef call(busCall("NameHasOwner"));
    const char* name = uniqueName.c_str();
    dbus_message_append_args(call.m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    ErrorGuard e;
    MessageRef reply(dbus_connection_send_with_reply_and_block(connection_, call.m, 1000, &e.error));
    dbus_bool_t has = FALSE;
    if (!reply.m || !dbus_message_get_args(reply.m, &e.error, DBUS_TYPE_BOOLEAN, &has, DBUS_TYPE_INVALID))
        return false;
    return has;
}

bool HookBus::post(const std::string& owner, const std::string& name, const nlohmann::json& info,
                   int replyTimeoutMs) {
    MessageRef call(dbus_message_new_method_call(owner.c_str(), HookProtocol::kPath, HookProtocol::kInterface,
                                                 HookProtocol::kPost));
    if (!call.m) return false;
    DBusMessageIter args;
    dbus_message_iter_init_append(call.m, &args);
    const char* n = name.c_str();
    // The name comes first and the dictionary second, the same order in which watch() reads a
    // signal.
    if (!dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &n) || !appendInfo(&args, info))
        return false;
    ErrorGuard e;
    MessageRef reply(
        dbus_connection_send_with_reply_and_block(connection_, call.m, replyTimeoutMs, &e.error));
    // An error reply and a time-out both come back as null. After a time-out the event may still
    // have reached the application, so false does not mean that it was never delivered.
    return reply.m != nullptr;
}

// May be called again: the new owner and handler replace the old ones, and the filter, added once,
// reads both at each dispatch. Signals that still arrive under an earlier rule fail its sender
// check.
bool HookBus::watch(const std::string& owner, Handler handler) {
    watched_ = owner;
    handler_ = std::move(handler);
    const std::string rule = std::string("type='signal',sender='") + owner + "',path='" +
                             HookProtocol::kPath + "',interface='" + HookProtocol::kInterface + "',member='" +
                             HookProtocol::kSignal + "'";
    ErrorGuard e;
    // Because an error is passed in, this call waits for the bus to confirm, so the rule is in
    // force when it returns.
    dbus_bus_add_match(connection_, rule.c_str(), &e.error);
    if (dbus_error_is_set(&e.error)) return false;
    if (!filterAdded_) {
        // The lambda captures nothing, so it converts to the plain function pointer libdbus
        // expects, and `this` travels as user data. The object must therefore stay at one address,
        // which holds because it cannot be copied and connect() hands it out by pointer.
        auto filter = [](DBusConnection*, DBusMessage* m, void* self) -> DBusHandlerResult {
            auto* bus = static_cast<HookBus*>(self);
            // The bus routes by the match rule; the sender is checked here again so that
            // nobody but the application's current connection can answer.
            if (dbus_message_is_signal(m, HookProtocol::kInterface, HookProtocol::kSignal) &&
                dbus_message_get_sender(m) && bus->watched_ == dbus_message_get_sender(m) && bus->handler_) {
                DBusMessageIter args;
                const char* name = nullptr;
                if (dbus_message_iter_init(m, &args) &&
                    dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) {
                    dbus_message_iter_get_basic(&args, &name);
                    // Moves on to the dictionary. If the signal has no second argument,
                    // readTexts() finds no array and the handler gets an empty map.
                    dbus_message_iter_next(&args);
                    bus->handler_(name, readTexts(&args));
                }
            }
            // Returned even after the handler has run, so that libdbus continues with its own
            // handling of the message.
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        };
        filterAdded_ = dbus_connection_add_filter(connection_, filter, this, nullptr);
    }
    return filterAdded_;
}

// Returns true when the time runs out with no signal, so a caller that waits for an answer needs
// its own test for having received it.
bool HookBus::serve(int timeoutMs) {
    // A signal may have arrived while a method call blocked: hand it out before waiting.
    if (dbus_connection_get_dispatch_status(connection_) != DBUS_DISPATCH_DATA_REMAINS &&
        !dbus_connection_read_write(connection_, timeoutMs))
        return false;
    // Each call dispatches one message, so a single serve() may run the handler several times or
    // not at all.
    while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    return dbus_connection_get_is_connected(connection_);
}
