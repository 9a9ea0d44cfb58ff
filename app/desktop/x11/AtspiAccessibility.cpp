// AT-SPI's headers come first: GLib's use "signals" as a name, which Qt defines.
#include <atspi/atspi.h>
#include <gio/gio.h>

#include "desktop/x11/AtspiAccessibility.h"
#include "desktop/x11/XToolkit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFuture>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Owns one GLib object reference.
template <typename T> struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* adopted) : p(adopted) {}
    Ref(const Ref& o) : p(o.p ? static_cast<T*>(g_object_ref(o.p)) : nullptr) {}
    Ref& operator=(Ref o) {
        std::swap(p, o.p);
        return *this;
    }
    ~Ref() {
        if (p) g_object_unref(p);
    }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

struct Error {
    GError* e = nullptr;
    ~Error() {
        if (e) g_error_free(e);
    }
    GError** out() { return &e; }
    bool failed() const { return e != nullptr; }
};

bool hasState(AtspiAccessible* object, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set) return false;
    const bool on = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return on;
}

int childCount(AtspiAccessible* object) {
    Error error;
    const int n = atspi_accessible_get_child_count(object, error.out());
    return error.failed() ? 0 : n;
}

Ref<AtspiAccessible> child(AtspiAccessible* object, int i) {
    Error error;
    AtspiAccessible* c = atspi_accessible_get_child_at_index(object, i, error.out());
    return Ref<AtspiAccessible>(error.failed() ? nullptr : c);
}

} // namespace

// Runs AT-SPI's calls and events on its own thread and GLib context; everything of
// AT-SPI is touched there only.
class AtspiWorker {
  public:
    AtspiWorker() : thread([this] { run(); }) { ready.get_future().wait(); }
    ~AtspiWorker() {
        g_main_context_invoke(
            context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop);
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    bool available() const { return busReady.load(); }
    // The session's accessibility switch is on: without it applications tell nothing.
    bool switchedOn() const { return enabled.load(); }
    bool passwordFocused() const { return password.load(); }

    // Runs work on the thread; the future holds its result, or none when the thread
    // stops first.
    template <typename T> QFuture<T> ask(std::function<T(AtspiWorker&)> work) {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        auto* job = new std::function<void()>([this, promise, work = std::move(work)] {
            promise->addResult(work(*this));
            promise->finish();
        });
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        return future;
    }

    // The focused element with a text interface, as AT-SPI last told us, else found by
    // a bounded walk of the active window.
    Ref<AtspiAccessible> focused() {
        if (lastFocused && hasState(lastFocused.get(), ATSPI_STATE_FOCUSED)) return lastFocused;
        lastFocused = findFocused();
        return lastFocused;
    }

    std::optional<QString> selectedText(bool primaryFresh) {
        if (busReady)
            if (auto text = atspiSelection()) return text;
        if (!primaryFresh) return std::nullopt;
        auto primary = X11Selection::primaryText(AtspiAccessibility::callTimeout);
        if (!primary) return std::nullopt;
        return Accessibility::unlessBlank(QString::fromUtf8(primary->data(), qsizetype(primary->size())));
    }

    // The text interface of the focused element and its selected range, when it has one.
    struct FocusedSelection {
        Ref<AtspiText> text;
        std::pair<int, int> range;
    };
    std::optional<FocusedSelection> focusedSelection() {
        Ref<AtspiAccessible> object = focused();
        if (!object) return std::nullopt;
        Ref<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
        if (!text) return std::nullopt;
        auto range = selectionRange(text.get());
        if (!range) return std::nullopt;
        return FocusedSelection{std::move(text), *range};
    }

    std::optional<QRect> selectionBounds() {
        const auto selection = focusedSelection();
        if (!selection) return std::nullopt;
        const auto& [text, range] = *selection;
        Error error;
        AtspiRect* rect = atspi_text_get_range_extents(text.get(), range.first, range.second,
                                                       ATSPI_COORD_TYPE_SCREEN, error.out());
        if (error.failed() || !rect) return std::nullopt;
        const QRect bounds(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return Accessibility::unlessCaret(bounds);
    }

    std::optional<QString> role(QPoint at) {
        const auto deadline = Clock::now() + walkBudget;
        Ref<AtspiAccessible> window = windowAt(at, deadline);
        if (!window) return std::nullopt;
        Ref<AtspiAccessible> object = window;
        // Down to the deepest element at the point, a bounded number of steps.
        for (int depth = 0; depth < 40 && Clock::now() < deadline; ++depth) {
            AtspiComponent* component = atspi_accessible_get_component_iface(object.get());
            if (!component) break;
            Error error;
            AtspiAccessible* inner = atspi_component_get_accessible_at_point(
                component, at.x(), at.y(), ATSPI_COORD_TYPE_SCREEN, error.out());
            g_object_unref(component);
            Ref<AtspiAccessible> next(error.failed() ? nullptr : inner);
            if (!next || next.get() == object.get()) break;
            object = next;
        }
        Error error;
        gchar* name = atspi_accessible_get_role_name(object.get(), error.out());
        if (error.failed() || !name) return std::nullopt;
        QString result = Accessibility::roleName(name);
        g_free(name);
        return result;
    }

  private:
    // A walk of the tree stops after this, whatever each call took.
    static constexpr auto walkBudget = std::chrono::milliseconds(1000);

    void run() {
        context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        // 0 is a fresh start, 1 one made before; 2 means there is no accessibility bus.
        const int status = atspi_init();
        if (status <= 1) {
            atspi_set_main_context(context);
            const int ms = int(AtspiAccessibility::callTimeout.count());
            atspi_set_timeout(ms, ms);
            listener = atspi_event_listener_new(&AtspiWorker::onEvent, this, nullptr);
            atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
            atspi_event_listener_register(listener, "focus:", nullptr);
            busReady = true;
        }
        watchStatus();
        ready.set_value();
        g_main_loop_run(loop);
        if (statusBus) {
            if (statusWatch) g_dbus_connection_signal_unsubscribe(statusBus, statusWatch);
            g_object_unref(statusBus);
        }
        lastFocused = Ref<AtspiAccessible>();
        if (listener) {
            atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
            atspi_event_listener_deregister(listener, "focus:", nullptr);
            g_object_unref(listener);
        }
        g_main_context_pop_thread_default(context);
    }

    // org.a11y.Status on the session bus, read once and then followed by its change signals
    // (delivered on this thread's context). Toolkits answer when either switch is on.
    void watchStatus() {
        Error error;
        statusBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
        if (!statusBus) return;
        statusWatch = g_dbus_connection_signal_subscribe(
            statusBus, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
            "/org/a11y/bus", "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE, &AtspiWorker::onStatusChanged, this,
            nullptr);
        Error callError;
        GVariant* reply = g_dbus_connection_call_sync(
            statusBus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll",
            g_variant_new("(s)", "org.a11y.Status"), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE,
            int(AtspiAccessibility::statusTimeout.count()), nullptr, callError.out());
        if (!reply) return;
        GVariant* properties = g_variant_get_child_value(reply, 0);
        takeStatus(properties);
        g_variant_unref(properties);
        g_variant_unref(reply);
    }

    void takeStatus(GVariant* properties) {
        gboolean value = FALSE;
        if (g_variant_lookup(properties, "IsEnabled", "b", &value)) isEnabled = value;
        if (g_variant_lookup(properties, "ScreenReaderEnabled", "b", &value)) screenReader = value;
        enabled = isEnabled || screenReader;
    }

    static void onStatusChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        static_cast<AtspiWorker*>(data)->takeStatus(changed);
        g_variant_unref(changed);
    }

    static void onEvent(AtspiEvent* event, void* data) {
        auto* self = static_cast<AtspiWorker*>(data);
        const bool gained = g_str_has_prefix(event->type, "focus:") || event->detail1 != 0;
        if (event->source) {
            if (gained) {
                // Unknown counts as a password until the role is read: typing is not
                // watched there meanwhile.
                self->password = true;
                self->lastFocused =
                    Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
                Error error;
                const AtspiRole role = atspi_accessible_get_role(event->source, error.out());
                self->password = error.failed() || role == ATSPI_ROLE_PASSWORD_TEXT;
            } else if (self->lastFocused.get() == event->source) {
                self->lastFocused = Ref<AtspiAccessible>();
                self->password = false;
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    std::optional<std::pair<int, int>> selectionRange(AtspiText* text) {
        Error countError;
        if (atspi_text_get_n_selections(text, countError.out()) < 1 || countError.failed())
            return std::nullopt;
        Error error;
        AtspiRange* range = atspi_text_get_selection(text, 0, error.out());
        if (error.failed() || !range) return std::nullopt;
        std::pair<int, int> r{range->start_offset, range->end_offset};
        g_free(range);
        if (r.second <= r.first) return std::nullopt;
        return r;
    }

    std::optional<QString> atspiSelection() {
        const auto selection = focusedSelection();
        if (!selection) return std::nullopt;
        const auto& [text, range] = *selection;
        Error error;
        gchar* chars = atspi_text_get_text(text.get(), range.first, range.second, error.out());
        if (error.failed() || !chars) return std::nullopt;
        QString result = QString::fromUtf8(chars);
        g_free(chars);
        return Accessibility::unlessBlank(result);
    }

    // Each application's windows, the active ones first.
    template <typename F> void forEachWindow(Clock::time_point deadline, F&& visit) {
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop) return;
        std::vector<Ref<AtspiAccessible>> active, others;
        const int apps = childCount(desktop.get());
        for (int a = 0; a < apps && Clock::now() < deadline; ++a) {
            Ref<AtspiAccessible> app = child(desktop.get(), a);
            if (!app) continue;
            const int windows = childCount(app.get());
            for (int w = 0; w < windows && Clock::now() < deadline; ++w) {
                Ref<AtspiAccessible> window = child(app.get(), w);
                if (!window) break; // an application that does not answer is left alone
                (hasState(window.get(), ATSPI_STATE_ACTIVE) ? active : others).push_back(window);
            }
        }
        for (auto& w : active)
            if (visit(w, true)) return;
        for (auto& w : others)
            if (visit(w, false)) return;
    }

    Ref<AtspiAccessible> findFocused() {
        const auto deadline = Clock::now() + walkBudget;
        Ref<AtspiAccessible> found;
        forEachWindow(deadline, [&](Ref<AtspiAccessible>& window, bool isActive) {
            if (!isActive) return true;
            std::vector<Ref<AtspiAccessible>> stack{window};
            int visited = 0;
            while (!stack.empty() && visited++ < 2000 && Clock::now() < deadline) {
                Ref<AtspiAccessible> node = stack.back();
                stack.pop_back();
                if (hasState(node.get(), ATSPI_STATE_FOCUSED)) {
                    found = node;
                    return true;
                }
                const int n = childCount(node.get());
                for (int i = n - 1; i >= 0; --i)
                    if (auto c = child(node.get(), i)) stack.push_back(c);
            }
            return false;
        });
        return found;
    }

    Ref<AtspiAccessible> windowAt(QPoint at, Clock::time_point deadline) {
        Ref<AtspiAccessible> found;
        forEachWindow(deadline, [&](Ref<AtspiAccessible>& window, bool) {
            if (!hasState(window.get(), ATSPI_STATE_SHOWING)) return false;
            AtspiComponent* component = atspi_accessible_get_component_iface(window.get());
            if (!component) return false;
            Error error;
            const bool inside =
                atspi_component_contains(component, at.x(), at.y(), ATSPI_COORD_TYPE_SCREEN, error.out());
            g_object_unref(component);
            if (error.failed() || !inside) return false;
            found = window;
            return true;
        });
        return found;
    }

    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    AtspiEventListener* listener = nullptr;
    Ref<AtspiAccessible> lastFocused;
    std::promise<void> ready;
    std::atomic<bool> busReady{false};
    GDBusConnection* statusBus = nullptr;
    guint statusWatch = 0;
    bool isEnabled = false, screenReader = false;
    std::atomic<bool> enabled{false};
    // The element that last gained the focus is a password field.
    std::atomic<bool> password{false};
    std::thread thread;
};

namespace {

template <typename T> QCoro::Task<std::optional<T>> await(QFuture<std::optional<T>> future) {
    co_await future;
    if (future.resultCount() == 0) co_return std::nullopt;
    co_return future.result();
}

// Main thread: the same ratio the pointer's location is divided by.
double pixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

AtspiAccessibility::AtspiAccessibility()
    : worker(std::make_unique<AtspiWorker>()), connection(X11Ewmh::Connection::open()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::busAvailable() const {
    return worker->available();
}

bool AtspiAccessibility::sameClient(uint32_t a, uint32_t b) {
    const uint32_t mask = xcb_get_setup(connection->xcb())->resource_id_mask;
    return a && b && (a & ~mask) == (b & ~mask);
}

bool AtspiAccessibility::primaryCounts(PrimaryUse use) {
    switch (use.when) {
    case PrimaryUse::When::never:
        return false;
    case PrimaryUse::When::takenSince: {
        // Server times, not the order in which the press and the owner's notice reach us:
        // a quick click's selection is often taken before we have handled its press.
        const auto taken = watch.primaryTaken();
        return taken && taken->owner && atOrAfter(taken->time, use.since);
    }
    case PrimaryUse::When::ownedByFront: {
        if (!connection) return false;
        xcb_connection_t* c = connection->xcb();
        auto owner =
            XToolkit::reply(xcb_get_selection_owner_reply, c, xcb_get_selection_owner(c, XCB_ATOM_PRIMARY));
        const auto front = X11Ewmh::activeWindow(*connection);
        return owner && front && sameClient(owner->owner, *front);
    }
    }
    return false;
}

QCoro::Task<std::optional<QString>> AtspiAccessibility::selectedText(PrimaryUse primary) {
    const bool fresh = primaryCounts(primary);
    // Off the main thread even without the bus: the primary selection's owner may be slow.
    co_return co_await await(
        worker->ask<std::optional<QString>>([fresh](AtspiWorker& w) { return w.selectedText(fresh); }));
}

QCoro::Task<std::optional<QRect>> AtspiAccessibility::selectionBounds() {
    if (!worker->available()) co_return std::nullopt;
    const double ratio = pixelRatio();
    const auto bounds =
        co_await await(worker->ask<std::optional<QRect>>([](AtspiWorker& w) { return w.selectionBounds(); }));
    if (!bounds) co_return std::nullopt;
    co_return fromScreenPixels(*bounds, ratio);
}

QCoro::Task<std::optional<QString>> AtspiAccessibility::role(QPoint at) {
    if (!worker->available()) co_return std::nullopt;
    const QPoint pixel = toScreenPixels(at, pixelRatio());
    co_return co_await await(
        worker->ask<std::optional<QString>>([pixel](AtspiWorker& w) { return w.role(pixel); }));
}

bool AtspiAccessibility::passwordFocused() const {
    return worker && worker->passwordFocused();
}

std::optional<QRect> AtspiAccessibility::frontWindowFrame() {
    if (!connection) return std::nullopt;
    auto window = X11Ewmh::activeWindow(*connection);
    if (!window) return std::nullopt;
    return X11Ewmh::frame(*connection, *window);
}

std::optional<uint64_t> AtspiAccessibility::frontWindow() {
    if (!connection) return std::nullopt;
    return X11Ewmh::activeWindow(*connection);
}

bool AtspiAccessibility::trusted() {
    return worker->switchedOn() && displayReady();
}

bool AtspiAccessibility::displayReady() {
    return connection && X11Ewmh::hasExtension(*connection, "XTEST") &&
           X11Ewmh::hasExtension(*connection, "XInputExtension") &&
           X11Ewmh::hasExtension(*connection, "XFIXES");
}

void AtspiAccessibility::requestTrust() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().asyncCall(call);
}
