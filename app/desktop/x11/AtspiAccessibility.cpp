// AT-SPI's headers come first: GLib's use "signals" as a name, which Qt defines.
#include <atspi/atspi.h>

#include "desktop/x11/AtspiAccessibility.h"
#include "desktop/x11/XToolkit.h"

#include <QAbstractEventDispatcher>
#include <QFuture>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include <unistd.h>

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
    // The thread's first steps (joining the bus, asking for its events) run while the
    // application goes on starting; what needs them waits for them.
    explicit AtspiWorker(bool ownsDefaultContext)
        : ownsDefault(ownsDefaultContext), started(ready.get_future().share()), thread([this] { run(); }) {}
    ~AtspiWorker() {
        started.wait();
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

    bool available() const {
        started.wait();
        return busReady.load();
    }
    bool passwordFocused() const { return password.load(); }

    // Runs work on the thread; the future holds its result, or none when the thread
    // stops first.
    template <typename T> QFuture<T> ask(std::function<T(AtspiWorker&)> work) {
        started.wait();
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        auto* job = new std::function<void()>([this, promise, work = std::move(work)] {
            deadline = Clock::now() + AtspiAccessibility::callTimeout;
            promise->addResult(work(*this));
            // Events between reads get a whole call's time again.
            if (busReady) atspi_set_timeout(callMs, callMs);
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
        if (lastFocused && timeLeft() && hasState(lastFocused.get(), ATSPI_STATE_FOCUSED)) return lastFocused;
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

    std::optional<QRect> selectionBounds() {
        std::optional<QRect> bounds;
        const std::vector<Piece> pieces = selectedPieces();
        // The first and the last piece span the selection; the ones between add nothing.
        for (const Piece* piece :
             {pieces.empty() ? nullptr : &pieces.front(), pieces.size() < 2 ? nullptr : &pieces.back()}) {
            if (!piece || !timeLeft()) continue;
            Error error;
            AtspiRect* rect = atspi_text_get_range_extents(piece->text.get(), piece->start, piece->end,
                                                           ATSPI_COORD_TYPE_SCREEN, error.out());
            if (error.failed() || !rect) continue;
            const QRect r(rect->x, rect->y, rect->width, rect->height);
            g_free(rect);
            if (auto shown = Accessibility::unlessCaret(r)) bounds = bounds ? bounds->united(*shown) : *shown;
        }
        return bounds;
    }

    std::optional<QString> role(QPoint at) {
        Ref<AtspiAccessible> window = windowAt(at);
        if (!window) return std::nullopt;
        Ref<AtspiAccessible> object = window;
        // Down to the deepest element at the point, a bounded number of steps.
        for (int depth = 0; depth < 40 && timeLeft(); ++depth) {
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
        if (!timeLeft()) return std::nullopt;
        Error error;
        gchar* name = atspi_accessible_get_role_name(object.get(), error.out());
        if (error.failed() || !name) return std::nullopt;
        QString result = Accessibility::roleName(name);
        g_free(name);
        return result;
    }

  private:
    // Whether the read that runs now is still within its time; if so, the next call to an
    // application may take only what is left of it.
    bool timeLeft() {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        atspi_set_timeout(int(left), int(left));
        return true;
    }

    // A run of selected text in one element, holding no embedded element's character.
    struct Piece {
        Ref<AtspiText> text;
        int start = 0, end = 0;
        QString chars;
        // It begins another block than the piece before (a paragraph after a paragraph).
        bool breakBefore = false;
    };

    // What the focused element has selected, as the user sees it: where its text holds an
    // embedded element's character (U+FFFC, as browsers give a document's paragraphs), the
    // selection inside that element instead.
    std::vector<Piece> selectedPieces() {
        std::vector<Piece> pieces;
        pendingBreak = false;
        Ref<AtspiAccessible> object = focused();
        if (!object) return pieces;
        Ref<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
        if (!text) return pieces;
        for (const auto& range : selectionRanges(text.get()))
            collect(object, text, range, 0, pieces);
        if (!blank(pieces)) return pieces;
        // Some browsers tell the selection only in the element that holds it, which says
        // so by its selection-changed event.
        if (!lastSelected || lastSelected.get() == object.get() || !inside(lastSelected.get(), object.get()))
            return pieces;
        Ref<AtspiText> selectedText(atspi_accessible_get_text_iface(lastSelected.get()));
        if (!selectedText) return pieces;
        pieces.clear();
        for (const auto& range : selectionRanges(selectedText.get()))
            collect(lastSelected, selectedText, range, 0, pieces);
        return pieces;
    }

    static bool blank(const std::vector<Piece>& pieces) {
        return std::all_of(pieces.begin(), pieces.end(),
                           [](const Piece& piece) { return piece.chars.trimmed().isEmpty(); });
    }

    // Whether an element lies within another (or is it), by its parents, a bounded number.
    bool inside(AtspiAccessible* element, AtspiAccessible* ancestor) {
        Ref<AtspiAccessible> at(static_cast<AtspiAccessible*>(g_object_ref(element)));
        for (int up = 0; at && up < 64 && timeLeft(); ++up) {
            if (at.get() == ancestor) return true;
            Error error;
            AtspiAccessible* parent = atspi_accessible_get_parent(at.get(), error.out());
            at = Ref<AtspiAccessible>(error.failed() ? nullptr : parent);
        }
        return false;
    }

    void collect(const Ref<AtspiAccessible>& object, const Ref<AtspiText>& text, std::pair<int, int> range,
                 int depth, std::vector<Piece>& pieces) {
        if (pieces.size() >= kMostPieces || !timeLeft()) return;
        Error error;
        gchar* chars = atspi_text_get_text(text.get(), range.first, range.second, error.out());
        if (error.failed() || !chars) return;
        const QList<uint> code = QString::fromUtf8(chars).toUcs4();
        g_free(chars);
        Ref<AtspiHypertext> hypertext;
        if (depth < kDeepest && code.contains(kEmbedded))
            hypertext = Ref<AtspiHypertext>(atspi_accessible_get_hypertext_iface(object.get()));
        qsizetype run = 0; // where the current run of plain characters began
        const auto endRun = [&](qsizetype at) {
            if (at > run && pieces.size() < kMostPieces)
                pieces.push_back(Piece{
                    text, range.first + int(run), range.first + int(at),
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(code.constData()) + run, at - run),
                    std::exchange(pendingBreak, false)});
        };
        for (qsizetype i = 0; i < code.size(); ++i) {
            if (code[i] != kEmbedded) continue;
            endRun(i);
            run = i + 1;
            if (!hypertext) continue;
            const Ref<AtspiAccessible> inner = embedded(hypertext.get(), range.first + int(i));
            if (!inner) continue;
            Ref<AtspiText> innerText(atspi_accessible_get_text_iface(inner.get()));
            if (!innerText) continue;
            const bool block = !inlineElement(inner.get());
            pendingBreak = pendingBreak || block;
            for (const auto& innerRange : selectionRanges(innerText.get()))
                collect(inner, innerText, innerRange, depth + 1, pieces);
            pendingBreak = pendingBreak || block;
        }
        endRun(code.size());
    }

    // The element whose character sits at an offset of a hypertext.
    Ref<AtspiAccessible> embedded(AtspiHypertext* hypertext, int offset) {
        if (!timeLeft()) return {};
        Error indexError;
        const int index = atspi_hypertext_get_link_index(hypertext, offset, indexError.out());
        if (indexError.failed() || index < 0 || !timeLeft()) return {};
        Error linkError;
        Ref<AtspiHyperlink> link(atspi_hypertext_get_link(hypertext, index, linkError.out()));
        if (linkError.failed() || !link || !timeLeft()) return {};
        Error objectError;
        AtspiAccessible* object = atspi_hyperlink_get_object(link.get(), 0, objectError.out());
        return Ref<AtspiAccessible>(objectError.failed() ? nullptr : object);
    }

    // A link or a picture flows with its paragraph's text; any other element is a block.
    bool inlineElement(AtspiAccessible* object) {
        if (!timeLeft()) return true;
        Error error;
        const AtspiRole role = atspi_accessible_get_role(object, error.out());
        return error.failed() || role == ATSPI_ROLE_LINK || role == ATSPI_ROLE_IMAGE ||
               role == ATSPI_ROLE_STATIC;
    }

    static constexpr uint kEmbedded = 0xFFFC;
    static constexpr int callMs = int(AtspiAccessibility::callTimeout.count());
    static constexpr size_t kMostPieces = 64;
    static constexpr int kDeepest = 8;

    void run() {
        // libatspi attaches each application's own connection to the default context
        // whatever it is told, and dispatches it from whichever thread iterates that: this
        // thread must be the only one, or two threads run libatspi and libdbus at once.
        context = ownsDefault ? g_main_context_ref(g_main_context_default()) : g_main_context_new();
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        // 0 is a fresh start, 1 one made before; 2 means there is no accessibility bus.
        const int status = atspi_init();
        // Where the main thread runs GLib's loop (a test program), the bus connection at
        // least is moved here; applications' own connections stay on the main thread's.
        if (status <= 1 && !ownsDefault) atspi_set_main_context(context);
        if (status <= 1) {
            atspi_set_timeout(callMs, callMs);
            listener = atspi_event_listener_new(&AtspiWorker::onEvent, this, nullptr);
            atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
            atspi_event_listener_register(listener, "focus:", nullptr);
            atspi_event_listener_register(listener, kSelectionChanged, nullptr);
            busReady = true;
        }
        ready.set_value();
        g_main_loop_run(loop);
        lastFocused = Ref<AtspiAccessible>();
        lastSelected = Ref<AtspiAccessible>();
        if (listener) {
            atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
            atspi_event_listener_deregister(listener, "focus:", nullptr);
            atspi_event_listener_deregister(listener, kSelectionChanged, nullptr);
            g_object_unref(listener);
        }
        g_main_context_pop_thread_default(context);
    }

    static void onEvent(AtspiEvent* event, void* data) {
        auto* self = static_cast<AtspiWorker*>(data);
        if (g_str_has_prefix(event->type, kSelectionChanged)) {
            if (event->source)
                self->lastSelected =
                    Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
            g_boxed_free(ATSPI_TYPE_EVENT, event);
            return;
        }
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

    std::vector<std::pair<int, int>> selectionRanges(AtspiText* text) {
        std::vector<std::pair<int, int>> ranges;
        if (!timeLeft()) return ranges;
        Error countError;
        const int count = std::min(atspi_text_get_n_selections(text, countError.out()), 16);
        for (int i = 0; !countError.failed() && i < count && timeLeft(); ++i) {
            Error error;
            AtspiRange* range = atspi_text_get_selection(text, i, error.out());
            if (error.failed() || !range) break;
            if (range->end_offset > range->start_offset)
                ranges.emplace_back(range->start_offset, range->end_offset);
            g_free(range);
        }
        return ranges;
    }

    std::optional<QString> atspiSelection() {
        for (;;) {
            QString result;
            for (const Piece& piece : selectedPieces()) {
                // Two paragraphs are two lines, though no character between them says so.
                if (piece.breakBefore && !result.isEmpty() && !result.back().isSpace() &&
                    !piece.chars.front().isSpace())
                    result += QLatin1Char('\n');
                result += piece.chars;
            }
            if (auto text = Accessibility::unlessBlank(result)) return text;
            // A browser's tree follows its page a moment later: its document is asked again
            // while the read has time, taking in its events meanwhile.
            if (!lastFocused || !timeLeft()) return std::nullopt;
            Error error;
            if (atspi_accessible_get_role(lastFocused.get(), error.out()) != ATSPI_ROLE_DOCUMENT_WEB)
                return std::nullopt;
            // Another read dispatched meanwhile sets its own deadline; this one keeps its own.
            const auto own = deadline;
            const auto until = std::min(own, Clock::now() + std::chrono::milliseconds(30));
            while (Clock::now() < until)
                if (!g_main_context_iteration(context, FALSE))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            deadline = own;
        }
    }

    // Each application's windows, the active ones first.
    template <typename F> void forEachWindow(F&& visit) {
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop) return;
        std::vector<Ref<AtspiAccessible>> active, others;
        const int apps = childCount(desktop.get());
        for (int a = 0; a < apps && timeLeft(); ++a) {
            Ref<AtspiAccessible> app = child(desktop.get(), a);
            if (!app || !timeLeft() || ours(app.get())) continue;
            const int windows = timeLeft() ? childCount(app.get()) : 0;
            for (int w = 0; w < windows && timeLeft(); ++w) {
                Ref<AtspiAccessible> window = child(app.get(), w);
                if (!window || !timeLeft()) break; // an application that does not answer is left alone
                (hasState(window.get(), ATSPI_STATE_ACTIVE) ? active : others).push_back(window);
            }
        }
        for (auto& w : active)
            if (visit(w, true)) return;
        for (auto& w : others)
            if (visit(w, false)) return;
    }

    // Our own windows are never read, and asking them would make Qt's accessibility bridge
    // on our main thread answer for panels that may be closing meanwhile.
    static bool ours(AtspiAccessible* app) {
        Error error;
        const guint pid = atspi_accessible_get_process_id(app, error.out());
        return !error.failed() && pid == guint(::getpid());
    }

    Ref<AtspiAccessible> findFocused() {
        Ref<AtspiAccessible> found;
        forEachWindow([&](Ref<AtspiAccessible>& window, bool isActive) {
            if (!isActive) return true;
            std::vector<Ref<AtspiAccessible>> stack{window};
            int visited = 0;
            while (!stack.empty() && visited++ < 2000 && timeLeft()) {
                Ref<AtspiAccessible> node = stack.back();
                stack.pop_back();
                if (hasState(node.get(), ATSPI_STATE_FOCUSED)) {
                    found = node;
                    return true;
                }
                const int n = timeLeft() ? childCount(node.get()) : 0;
                for (int i = n - 1; i >= 0 && timeLeft(); --i)
                    if (auto c = child(node.get(), i)) stack.push_back(c);
            }
            return false;
        });
        return found;
    }

    Ref<AtspiAccessible> windowAt(QPoint at) {
        Ref<AtspiAccessible> found;
        forEachWindow([&](Ref<AtspiAccessible>& window, bool) {
            if (!timeLeft() || !hasState(window.get(), ATSPI_STATE_SHOWING)) return false;
            AtspiComponent* component = atspi_accessible_get_component_iface(window.get());
            if (!component || !timeLeft()) {
                if (component) g_object_unref(component);
                return false;
            }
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

    const bool ownsDefault;
    // When the read that runs now must end: every read, however many calls it makes, has
    // one call's time.
    Clock::time_point deadline;
    bool pendingBreak = false;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    AtspiEventListener* listener = nullptr;
    Ref<AtspiAccessible> lastFocused;
    // The element whose selection changed last.
    Ref<AtspiAccessible> lastSelected;
    static constexpr const char* kSelectionChanged = "object:text-selection-changed";
    std::promise<void> ready;
    std::shared_future<void> started;
    std::atomic<bool> busReady{false};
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

namespace {

// Qt's loop on the main thread iterates GLib's default context unless it runs without GLib.
bool mainLoopLeavesGlibAlone() {
    const QCoreApplication* app = QCoreApplication::instance();
    const QAbstractEventDispatcher* loop = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    return !loop || !loop->inherits("QEventDispatcherGlib");
}

// The entry switched Qt's GLib loop and GTK theme off for this process alone; once Qt runs,
// the user's own values go back, so the programs we start get them.
void giveBackTheUsersQtSettings() {
    for (const char* name : {"QT_NO_GLIB", "QT_QPA_PLATFORMTHEME"}) {
        const QByteArray marker = QByteArray("BRISEL_OUTER_") + name;
        if (!qEnvironmentVariableIsSet(marker.constData())) continue;
        const QByteArray outer = qgetenv(marker.constData());
        if (outer.startsWith('='))
            qputenv(name, outer.mid(1));
        else
            qunsetenv(name);
        qunsetenv(marker.constData());
    }
}

std::unique_ptr<AtspiWorker> startWorker() {
    const bool alone = mainLoopLeavesGlibAlone();
    giveBackTheUsersQtSettings();
    return std::make_unique<AtspiWorker>(alone);
}

} // namespace

AtspiAccessibility::AtspiAccessibility(const AccessibilityBus& bus)
    : bus(bus), worker(startWorker()), connection(X11Ewmh::Connection::open()) {}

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
    return bus.switchedOn() && displayReady();
}

bool AtspiAccessibility::displayReady() {
    return connection && X11Ewmh::hasExtension(*connection, "XTEST") &&
           X11Ewmh::hasExtension(*connection, "XInputExtension") &&
           X11Ewmh::hasExtension(*connection, "XFIXES");
}
