// SPDX-License-Identifier: MIT
#include "realtime.h"

#include "dynamic_library.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Raises the calling thread to real-time scheduling, directly through the kernel or by way of a
// D-Bus service, and can also raise a thread for the span of a scope. The direct call comes first;
// only its failure leads to libdbus, which is opened at run time through a table of function
// pointers. A short-lived private connection then reads the service's two limits, the process's
// own limit is brought under them, and the grant is asked for last. The scope class stands apart:
// it uses pthread calls alone and never turns to the service.
#define HARMODEX_DBUS_FUNCTIONS(F)                                                                 \
    F(dbus_error_init)                                                                             \
    F(dbus_error_free)                                                                             \
    F(dbus_error_is_set)                                                                           \
    F(dbus_bus_get_private)                                                                        \
    F(dbus_connection_set_exit_on_disconnect)                                                      \
    F(dbus_connection_send_with_reply_and_block)                                                   \
    F(dbus_connection_close)                                                                       \
    F(dbus_connection_unref)                                                                       \
    F(dbus_message_new_method_call)                                                                \
    F(dbus_message_append_args)                                                                    \
    F(dbus_message_unref)                                                                          \
    F(dbus_message_iter_init)                                                                      \
    F(dbus_message_iter_recurse)                                                                   \
    F(dbus_message_iter_get_arg_type)                                                              \
    F(dbus_message_iter_get_basic)

struct TDBus {
// The type comes from the declaration in the D-Bus header, and `::` picks that function rather
// than the field of the same name. Only its type is used, so the program needs no link to libdbus.
// A function added to the list above gets both its field and its lookup.
#define HARMODEX_DBUS_ENTRY(name) decltype(&::name) name = nullptr;
    HARMODEX_DBUS_FUNCTIONS(HARMODEX_DBUS_ENTRY)
#undef HARMODEX_DBUS_ENTRY
};

// Loaded on first use, for good; null without libdbus.
const TDBus* LoadDBus() {
    // The initializer runs once, even when several threads arrive together, and its result is
    // kept: a library that is missing or lacks a function is not looked for again.
    static const TDBus* loaded = []() -> const TDBus* {
        static TDBus dbus;
        void* handle = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        bool complete = true;
#define HARMODEX_DBUS_RESOLVE(name)                                                                \
    complete = ResolveFunction(handle, dbus.name, #name) && complete;
        HARMODEX_DBUS_FUNCTIONS(HARMODEX_DBUS_RESOLVE)
#undef HARMODEX_DBUS_RESOLVE
        return complete ? &dbus : nullptr;
    }();
    return loaded;
}

constexpr const char* RealtimeKit = "org.freedesktop.RealtimeKit1";
constexpr const char* RealtimeKitPath = "/org/freedesktop/RealtimeKit1";
// A bus that does not answer must not hold up the sound for long.
constexpr int BusTimeoutMs = 200;

// RealtimeKit's conversation on a private connection to the system bus.
class TRealtimeKit {
public:
    explicit TRealtimeKit(const TDBus& dbus) : DBus(dbus) {
        DBus.dbus_error_init(&Error);
        Bus = DBus.dbus_bus_get_private(DBUS_BUS_SYSTEM, &Error);
        // libdbus would otherwise end the whole process when the bus drops a connection obtained
        // this way.
        if (Bus)
            DBus.dbus_connection_set_exit_on_disconnect(Bus, false);
    }
    ~TRealtimeKit() {
        if (Bus) {
            // A private connection has to be closed by its owner before the last reference goes; a
            // shared one must not be.
            DBus.dbus_connection_close(Bus);
            DBus.dbus_connection_unref(Bus);
        }
        DBus.dbus_error_free(&Error);
    }
    TRealtimeKit(const TRealtimeKit&) = delete;
    TRealtimeKit& operator=(const TRealtimeKit&) = delete;

    // A property of the service as a 64-bit integer; `otherwise` when it cannot be read.
    std::int64_t Property(const char* name, std::int64_t otherwise) {
        // Null when the constructor got no bus, so nothing below runs without a connection.
        DBusMessage* call = Call("org.freedesktop.DBus.Properties", "Get");
        if (!call)
            return otherwise;
        const char* interface = RealtimeKit;
        // libdbus takes the address of each value, for a string the address of its pointer, and
        // reads on until the closing DBUS_TYPE_INVALID.
        DBus.dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                      DBUS_TYPE_INVALID);
        DBusMessage* reply = Send(call);
        std::int64_t value = otherwise;
        DBusMessageIter iter, variant;
        // `Get` wraps its answer in a variant, which has to be entered before the number's own
        // type shows. Both integer widths are accepted, each read into a variable of its exact
        // size, since libdbus writes as many bytes as the type has. Any other type leaves
        // `otherwise` in place.
        if (reply && DBus.dbus_message_iter_init(reply, &iter) &&
            DBus.dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
            DBus.dbus_message_iter_recurse(&iter, &variant);
            const int type = DBus.dbus_message_iter_get_arg_type(&variant);
            if (type == DBUS_TYPE_INT32) {
                dbus_int32_t number = 0;
                DBus.dbus_message_iter_get_basic(&variant, &number);
                value = number;
            } else if (type == DBUS_TYPE_INT64) {
                dbus_int64_t number = 0;
                DBus.dbus_message_iter_get_basic(&variant, &number);
                value = number;
            }
        }
        if (reply)
            DBus.dbus_message_unref(reply);
        return value;
    }

    // True when the service answered without an error; a refusal and a timeout both come back as
    // no reply. `thread` is the kernel's thread id, not a pthread_t.
    bool MakeRealtime(std::uint64_t thread, std::uint32_t priority) {
        DBusMessage* call = Call(RealtimeKit, "MakeThreadRealtime");
        if (!call)
            return false;
        dbus_uint64_t id = thread;
        dbus_uint32_t level = priority;
        DBus.dbus_message_append_args(call, DBUS_TYPE_UINT64, &id, DBUS_TYPE_UINT32, &level,
                                      DBUS_TYPE_INVALID);
        DBusMessage* reply = Send(call);
        if (reply)
            DBus.dbus_message_unref(reply);
        return reply != nullptr;
    }

private:
    DBusMessage* Call(const char* interface, const char* method) {
        return Bus ? DBus.dbus_message_new_method_call(RealtimeKit, RealtimeKitPath, interface,
                                                       method)
                   : nullptr;
    }
    // Takes over `call` and releases it whatever happens; the caller releases the reply, which is
    // null on failure. The error is cleared here because libdbus expects an unset one at the next
    // call.
    DBusMessage* Send(DBusMessage* call) {
        DBusMessage* reply =
            DBus.dbus_connection_send_with_reply_and_block(Bus, call, BusTimeoutMs, &Error);
        DBus.dbus_message_unref(call);
        if (DBus.dbus_error_is_set(&Error)) {
            DBus.dbus_error_free(&Error);
            DBus.dbus_error_init(&Error);
        }
        return reply;
    }

    const TDBus& DBus;
    DBusError Error{};
    DBusConnection* Bus = nullptr;
};

bool AskRealtimeKit(int priority) {
    // A machine without the service stays without it: asked once.
    static std::atomic<bool> absent{false};
    const TDBus* dbus = absent ? nullptr : LoadDBus();
    if (!dbus)
        return false;
    TRealtimeKit kit(*dbus);
    const std::int64_t most = kit.Property("MaxRealtimePriority", 0);
    // RealtimeKit gives real time only to a process that limits its threads' real-time CPU
    // time, so that a runaway thread cannot hang the machine.
    const std::int64_t budget = kit.Property("RTTimeUSecMax", 0);
    // An unreadable property counts as 0, so a service that fails to answer in time is marked
    // absent for the rest of the process too.
    if (most <= 0 || budget <= 0) {
        absent = true;
        return false;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    // Both values are in microseconds. With a budget of 200000, an unlimited hard limit becomes
    // 200000, while one of 100000 stays. The change covers the whole process and outlasts this
    // call, and an unprivileged process cannot raise its hard limit again.
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > static_cast<rlim_t>(budget)) {
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(budget);
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
            return false;
    }
    // Asking above the service's maximum would be refused, so a priority of 30 against a maximum
    // of 20 asks for 20.
    return kit.MakeRealtime(static_cast<std::uint64_t>(gettid()),
                            static_cast<std::uint32_t>(std::min<std::int64_t>(priority, most)));
}

} // namespace

// Thread id 0 means the calling thread, so this has to run on the thread to be raised, not on the
// one that starts it.
bool MakeThreadRealtime(int priority) {
    sched_param parameter{};
    parameter.sched_priority = priority;
    // Children of this thread start at ordinary priority.
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameter) == 0)
        return true;
    return AskRealtimeKit(priority);
}

// If raising is not wanted, or the present policy cannot be read, `Raised` stays false and the
// destructor changes nothing.
TRealtimeScope::TRealtimeScope(bool wanted, int priority) {
    sched_param was{};
    if (!wanted || pthread_getschedparam(pthread_self(), &Policy, &was) != 0)
        return;
    Priority = was.sched_priority;
    sched_param raised{};
    raised.sched_priority = priority;
    // Without the reset-on-fork flag used above, threads started from here inherit the policy.
    Raised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &raised) == 0;
}

// Has to run on the thread that built the scope, as it restores whichever thread calls it. Threads
// started meanwhile keep the scheduling they inherited.
TRealtimeScope::~TRealtimeScope() {
    if (!Raised)
        return;
    sched_param was{};
    was.sched_priority = Priority;
    pthread_setschedparam(pthread_self(), Policy, &was);
}
