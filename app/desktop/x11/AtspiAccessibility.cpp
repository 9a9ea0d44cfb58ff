// AT-SPI's headers come first: GLib's use "signals" as a name, which Qt defines.
#include <atspi/atspi.h>

#include "desktop/BusBounds.h"
#include "desktop/x11/AtspiAccessibility.h"
#include "desktop/x11/XToolkit.h"

#include <QAbstractEventDispatcher>
#include <QFuture>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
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

// The connection an element is reached over: one per application.
const char* busName(AtspiAccessible* object) {
    const AtspiApplication* app = object ? ATSPI_OBJECT(object)->app : nullptr;
    return app && app->bus_name ? app->bus_name : "";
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

    // Runs work on the thread, reading the application of process `pid` (0: not known),
    // whose front window has `frame` in X pixels; the future holds its result, or none when
    // the thread stops first.
    template <typename T>
    QFuture<T> ask(qint64 pid, std::optional<QRect> frame, std::function<T(AtspiWorker&)> work) {
        started.wait();
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        auto* job = new std::function<void()>([this, pid, frame, promise, work = std::move(work)] {
            deadline = Clock::now() + AtspiAccessibility::callTimeout;
            target = pid;
            targetFrame = frame;
            promise->addResult(work(*this));
            heard();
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

    // The focused element, the deepest one with a text interface, as AT-SPI last told us,
    // else found by a bounded walk of the active window.
    Ref<AtspiAccessible> focused() {
        if (lastFocused && readsFrom(lastFocused.get()) && hasState(lastFocused.get(), ATSPI_STATE_FOCUSED)) {
            // A document's frame may say it has the focus while a paragraph inside has the text.
            if (hasText(lastFocused.get())) return lastFocused;
            if (auto inner = deepestFocused(lastFocused)) return lastFocused = inner;
        }
        lastFocused = findFocused();
        return lastFocused;
    }

    std::optional<QString> selectedText(bool primaryFresh) {
        if (busReady)
            if (auto text = atspiSelection()) return text;
        if (!primaryFresh) return std::nullopt;
        // Four bytes hold any character: enough for all the characters the bar can use.
        auto primary = X11Selection::primaryText(AtspiAccessibility::callTimeout,
                                                 4 * AtspiAccessibility::mostSelectedChars);
        if (!primary) return std::nullopt;
        return Accessibility::unlessBlank(
            Accessibility::withinBound(QString::fromUtf8(primary->data(), qsizetype(primary->size()))));
    }

    std::optional<QRect> selectionBounds() {
        std::optional<QRect> bounds;
        const std::vector<Piece> pieces = selectedPieces();
        // The first and the last piece span the selection; the ones between add nothing.
        for (const Piece* piece :
             {pieces.empty() ? nullptr : &pieces.front(), pieces.size() < 2 ? nullptr : &pieces.back()}) {
            if (!piece || !mayAsk(ATSPI_ACCESSIBLE(piece->text.get()))) continue;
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
        for (int depth = 0; depth < 40 && mayAsk(object.get()); ++depth) {
            Ref<AtspiAccessible> next = elementAt(object, at);
            if (!next || next.get() == object.get()) break;
            object = next;
        }
        if (!mayAsk(object.get())) return std::nullopt;
        Error error;
        gchar* name = atspi_accessible_get_role_name(object.get(), error.out());
        heard();
        if (error.failed() || !name) return std::nullopt;
        QString result = Accessibility::roleName(name);
        g_free(name);
        return result;
    }

  private:
    // Whether the read that runs now is still within its time; if so, the next call to an
    // application may take only what is left of it.
    bool timeLeft() {
        heard();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        granted = std::min(std::chrono::milliseconds(left), perCall);
        atspi_set_timeout(int(granted.count()), int(granted.count()));
        return true;
    }

    // Whether the read may ask the application of `object` now: it has time left, and that
    // application has answered since it last let a call run out.
    bool mayAsk(AtspiAccessible* object) {
        heard();
        if (!object || silent.count(busName(object))) return false;
        if (!timeLeft()) return false;
        // libatspi moves an application to a connection of its own once it gives its address.
        if (AtspiApplication* app = ATSPI_OBJECT(object)->app)
            BusBounds::limit(app->bus, BusBounds::kMostAccessibilityMessage);
        asking = busName(object);
        askedAt = Clock::now();
        return true;
    }

    // After a call allowed by mayAsk: one that used up all the time it was given means its
    // application does not answer, and it is left alone until it sends an event.
    void heard() {
        if (asking.empty()) return;
        if (granted >= kSilentAfter && Clock::now() - askedAt + kSlack >= granted) silent.insert(asking);
        asking.clear();
    }

    bool hasState(AtspiAccessible* object, AtspiStateType state) {
        return hasStates(object, {state}).front();
    }

    // Several states of an element from one call.
    template <size_t N>
    std::array<bool, N> hasStates(AtspiAccessible* object, const AtspiStateType (&states)[N]) {
        std::array<bool, N> on{};
        if (!mayAsk(object)) return on;
        AtspiStateSet* set = atspi_accessible_get_state_set(object);
        heard();
        if (!set) return on;
        for (size_t i = 0; i < N; ++i)
            on[i] = atspi_state_set_contains(set, states[i]);
        g_object_unref(set);
        return on;
    }

    int childCount(AtspiAccessible* object) {
        if (!mayAsk(object)) return 0;
        Error error;
        const int n = atspi_accessible_get_child_count(object, error.out());
        heard();
        return error.failed() ? 0 : n;
    }

    Ref<AtspiAccessible> child(AtspiAccessible* object, int i) {
        if (!mayAsk(object)) return {};
        Error error;
        AtspiAccessible* c = atspi_accessible_get_child_at_index(object, i, error.out());
        heard();
        return Ref<AtspiAccessible>(error.failed() ? nullptr : c);
    }

    std::optional<AtspiRole> roleOf(AtspiAccessible* object) {
        if (!mayAsk(object)) return std::nullopt;
        Error error;
        const AtspiRole role = atspi_accessible_get_role(object, error.out());
        heard();
        if (error.failed()) return std::nullopt;
        return role;
    }

    bool hasText(AtspiAccessible* object) {
        if (!mayAsk(object)) return false;
        Ref<AtspiText> text(atspi_accessible_get_text_iface(object));
        heard();
        return bool(text);
    }

    bool contains(AtspiAccessible* object, QPoint at) {
        if (!mayAsk(object)) return false;
        AtspiComponent* component = atspi_accessible_get_component_iface(object);
        if (!component) return false;
        Error error;
        const bool inside =
            atspi_component_contains(component, at.x(), at.y(), ATSPI_COORD_TYPE_SCREEN, error.out());
        g_object_unref(component);
        heard();
        return !error.failed() && inside;
    }

    // The process of an application, as the bus tells it (the application is not asked).
    guint pidOf(AtspiAccessible* object) {
        const std::string name = busName(object);
        if (auto known = pids.find(name); known != pids.end()) return known->second;
        if (name.empty() || !timeLeft()) return 0;
        Error error;
        const guint pid = atspi_accessible_get_process_id(object, error.out());
        if (error.failed()) return 0;
        return pids[name] = pid;
    }

    // Whether an element belongs to the application the read is for.
    bool readsFrom(AtspiAccessible* object) { return target == 0 || pidOf(object) == guint(target); }

    // The child of `object` at a point. A notebook tells none there: its page tab has no
    // extents, so the page under the selected tab is looked into.
    Ref<AtspiAccessible> elementAt(const Ref<AtspiAccessible>& object, QPoint at) {
        if (!mayAsk(object.get())) return {};
        AtspiComponent* component = atspi_accessible_get_component_iface(object.get());
        heard();
        if (!component) return {};
        if (!mayAsk(object.get())) {
            g_object_unref(component);
            return {};
        }
        Error error;
        AtspiAccessible* inner = atspi_component_get_accessible_at_point(
            component, at.x(), at.y(), ATSPI_COORD_TYPE_SCREEN, error.out());
        g_object_unref(component);
        heard();
        Ref<AtspiAccessible> next(error.failed() ? nullptr : inner);
        if (next) return next;
        const auto role = roleOf(object.get());
        if (role != ATSPI_ROLE_PAGE_TAB_LIST && role != ATSPI_ROLE_PAGE_TAB) return {};
        const int n = std::min(childCount(object.get()), kMostTabs);
        for (int i = 0; i < n; ++i) {
            Ref<AtspiAccessible> c = child(object.get(), i);
            if (!c) continue;
            if (role == ATSPI_ROLE_PAGE_TAB_LIST) {
                if (hasState(c.get(), ATSPI_STATE_SELECTED)) return c;
            } else if (contains(c.get(), at)) {
                return c;
            }
        }
        return {};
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
        readChars = 0;
        cut = false;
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
        readChars = 0;
        cut = false;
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
        for (int up = 0; at && up < 64 && mayAsk(at.get()); ++up) {
            if (at.get() == ancestor) return true;
            Error error;
            AtspiAccessible* parent = atspi_accessible_get_parent(at.get(), error.out());
            at = Ref<AtspiAccessible>(error.failed() ? nullptr : parent);
        }
        return false;
    }

    void collect(const Ref<AtspiAccessible>& object, const Ref<AtspiText>& text, std::pair<int, int> range,
                 int depth, std::vector<Piece>& pieces) {
        // Never more than the bar can use, however much is selected.
        const qsizetype budget = std::min<qsizetype>(range.second - range.first,
                                                     AtspiAccessibility::mostSelectedChars - readChars);
        if (range.second - range.first > budget) cut = true;
        if (pieces.size() >= kMostPieces || budget <= 0 || !mayAsk(ATSPI_ACCESSIBLE(text.get()))) return;
        Error error;
        gchar* chars = atspi_text_get_text(text.get(), range.first, range.first + int(budget), error.out());
        heard();
        if (error.failed() || !chars) return;
        const QList<uint> code = QString::fromUtf8(chars).toUcs4();
        g_free(chars);
        readChars += code.size();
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
        AtspiAccessible* holder = ATSPI_ACCESSIBLE(hypertext);
        if (!mayAsk(holder)) return {};
        Error indexError;
        const int index = atspi_hypertext_get_link_index(hypertext, offset, indexError.out());
        if (indexError.failed() || index < 0 || !mayAsk(holder)) return {};
        Error linkError;
        Ref<AtspiHyperlink> link(atspi_hypertext_get_link(hypertext, index, linkError.out()));
        if (linkError.failed() || !link || !mayAsk(holder)) return {};
        Error objectError;
        AtspiAccessible* object = atspi_hyperlink_get_object(link.get(), 0, objectError.out());
        return Ref<AtspiAccessible>(objectError.failed() ? nullptr : object);
    }

    // A link or a picture flows with its paragraph's text; any other element is a block.
    bool inlineElement(AtspiAccessible* object) {
        const auto role = roleOf(object);
        return !role || role == ATSPI_ROLE_LINK || role == ATSPI_ROLE_IMAGE || role == ATSPI_ROLE_STATIC;
    }

    static constexpr uint kEmbedded = 0xFFFC;
    static constexpr int callMs = int(AtspiAccessibility::callTimeout.count());
    static constexpr size_t kMostPieces = 64;
    static constexpr int kMostChildren = 512;
    static constexpr int kMostTabs = 64;
    // A call given less time than this may just have been given too little.
    static constexpr std::chrono::milliseconds kSilentAfter{25};
    // How much sooner than asked a time-out may come, as our clock measures it.
    static constexpr std::chrono::milliseconds kSlack{2};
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
            BusBounds::limit(atspi_get_a11y_bus(), BusBounds::kMostAccessibilityMessage);
            atspi_set_timeout(callMs, callMs);
            listener = atspi_event_listener_new(&AtspiWorker::onEvent, this, nullptr);
            for (const char* type : kEvents)
                atspi_event_listener_register(listener, type, nullptr);
            busReady = true;
        }
        ready.set_value();
        g_main_loop_run(loop);
        lastFocused = Ref<AtspiAccessible>();
        lastSelected = Ref<AtspiAccessible>();
        if (listener) {
            for (const char* type : kEvents)
                atspi_event_listener_deregister(listener, type, nullptr);
            g_object_unref(listener);
        }
        g_main_context_pop_thread_default(context);
    }

    static void onEvent(AtspiEvent* event, void* data) {
        auto* self = static_cast<AtspiWorker*>(data);
        // An application that sends an event answers again.
        if (event->source) self->silent.erase(busName(event->source));
        if (g_str_has_prefix(event->type, kActivated)) {
            g_boxed_free(ATSPI_TYPE_EVENT, event);
            return;
        }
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
        AtspiAccessible* holder = ATSPI_ACCESSIBLE(text);
        if (!mayAsk(holder)) return ranges;
        Error countError;
        const int count = std::min(atspi_text_get_n_selections(text, countError.out()), 16);
        for (int i = 0; !countError.failed() && i < count && mayAsk(holder); ++i) {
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
            // A cut text is no selection: an edit of it would replace the whole by its start.
            if (cut) return std::nullopt;
            if (auto text = Accessibility::unlessBlank(result)) return text;
            // A browser's tree follows its page a moment later: its document is asked again
            // while the read has time, taking in its events meanwhile.
            if (!lastFocused || roleOf(lastFocused.get()) != ATSPI_ROLE_DOCUMENT_WEB) return std::nullopt;
            // Another read dispatched meanwhile sets its own deadline; this one keeps its own.
            const auto own = deadline;
            const auto until = std::min(own, Clock::now() + std::chrono::milliseconds(30));
            while (Clock::now() < until)
                if (!g_main_context_iteration(context, FALSE))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            deadline = own;
        }
    }

    // The windows of the application the read is for, the active ones first. Where no
    // application has its process (a sandboxed one, or the front window does not tell its
    // process), every application's; one that does not answer is not asked.
    template <typename F> void forEachWindow(F&& visit) {
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop || !timeLeft()) return;
        std::vector<Ref<AtspiAccessible>> apps, others;
        Error countError;
        const int count = atspi_accessible_get_child_count(desktop.get(), countError.out());
        for (int a = 0; !countError.failed() && a < count && timeLeft(); ++a) {
            Error error;
            Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), a, error.out()));
            if (error.failed() || !app) continue;
            // Our own windows are never read, and asking them would make Qt's accessibility
            // bridge on our main thread answer for panels that may be closing meanwhile.
            const guint pid = pidOf(app.get());
            if (pid == 0 || pid == guint(::getpid())) continue;
            (target != 0 && pid == guint(target) ? apps : others).push_back(app);
        }
        // Walking all of them, each call has the least time that still tells a silent one.
        struct PerCall {
            std::chrono::milliseconds& now;
            std::chrono::milliseconds was;
            ~PerCall() { now = was; }
        } perCallWhileWalking{perCall, perCall};
        const bool walkingAll = apps.empty();
        if (walkingAll) {
            apps = std::move(others);
            perCall = kSilentAfter;
        }
        std::vector<Ref<AtspiAccessible>> active, inactive;
        for (const auto& app : apps) {
            const int windows = childCount(app.get());
            for (int w = 0; w < windows; ++w) {
                Ref<AtspiAccessible> window = child(app.get(), w);
                if (!window) break;
                // Of another application's windows only one where the front window is counts
                // as active: its own state may be stale.
                const bool isActive = hasState(window.get(), ATSPI_STATE_ACTIVE) &&
                                      (!walkingAll || !targetFrame || liesIn(window.get(), *targetFrame));
                (isActive ? active : inactive).push_back(window);
            }
        }
        for (auto& w : active)
            if (visit(w, true)) return;
        for (auto& w : inactive)
            if (visit(w, false)) return;
    }

    // The deepest focused element with a text interface in the active window, else the
    // deepest focused one: a document's frame can be focused around the paragraph that holds
    // the caret. Not-showing parts (closed menus) are not looked into.
    Ref<AtspiAccessible> findFocused() {
        Ref<AtspiAccessible> found;
        forEachWindow([&](Ref<AtspiAccessible>& window, bool isActive) {
            if (!isActive) return true;
            found = focusedIn(window, false);
            return bool(found);
        });
        return found;
    }

    // A focused element below `top` (not `top` itself), the deepest with text first.
    Ref<AtspiAccessible> deepestFocused(const Ref<AtspiAccessible>& top) { return focusedIn(top, true); }

    Ref<AtspiAccessible> focusedIn(const Ref<AtspiAccessible>& top, bool below) {
        Ref<AtspiAccessible> withText, any;
        std::vector<Ref<AtspiAccessible>> stack;
        const auto pushChildren = [&](AtspiAccessible* node) {
            const int n = std::min(childCount(node), kMostChildren);
            for (int i = n - 1; i >= 0; --i)
                if (auto c = child(node, i)) stack.push_back(c);
        };
        if (below)
            pushChildren(top.get());
        else
            stack.push_back(top);
        int visited = 0;
        while (!stack.empty() && visited++ < 2000 && timeLeft()) {
            Ref<AtspiAccessible> node = stack.back();
            stack.pop_back();
            const auto [focused, showing] = hasStates(node.get(), {ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING});
            if (focused) {
                any = node;
                if (hasText(node.get())) withText = node;
                // What has the focus lies inside it: its siblings are done with.
                stack.clear();
            } else if (!showing && node.get() != top.get()) {
                continue;
            }
            pushChildren(node.get());
        }
        return withText ? withText : any;
    }

    // Whether a window is the one that has this frame: its middle lies in it, and it covers
    // more than half of it each way.
    bool liesIn(AtspiAccessible* object, QRect area) {
        if (!mayAsk(object)) return false;
        AtspiComponent* component = atspi_accessible_get_component_iface(object);
        if (!component) return false;
        Error error;
        AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error.out());
        g_object_unref(component);
        heard();
        const bool inside = !error.failed() && r &&
                            area.contains(QRect(r->x, r->y, r->width, r->height).center()) &&
                            2 * r->width > area.width() && 2 * r->height > area.height();
        g_free(r);
        return inside;
    }

    Ref<AtspiAccessible> windowAt(QPoint at) {
        Ref<AtspiAccessible> found;
        forEachWindow([&](Ref<AtspiAccessible>& window, bool) {
            if (!hasState(window.get(), ATSPI_STATE_SHOWING) || !contains(window.get(), at)) return false;
            found = window;
            return true;
        });
        return found;
    }

    const bool ownsDefault;
    // The process whose application the read that runs now is for; 0 when not known. And
    // the frame of its window in front, when known.
    qint64 target = 0;
    std::optional<QRect> targetFrame;
    // The connection of the application last asked, when it was asked and for how long.
    std::string asking;
    Clock::time_point askedAt;
    std::chrono::milliseconds granted{0};
    // The most a call may take (less while every application is walked).
    std::chrono::milliseconds perCall = AtspiAccessibility::callTimeout;
    // Connections whose application let a call run out and has sent no event since.
    std::set<std::string> silent;
    // Each connection's process, as the bus told it; a connection's name is never reused.
    std::map<std::string, guint> pids;
    // Characters of the selection read so far by the read that runs now.
    qsizetype readChars = 0;
    bool cut = false; // the selection held more than the bar can use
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
    // Heard only as a sign of life: a window of an application that did not answer comes to the front.
    static constexpr const char* kActivated = "window:activate";
    static constexpr const char* kEvents[] = {"object:state-changed:focused", "focus:", kSelectionChanged,
                                              kActivated};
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
    co_return co_await await(worker->ask<std::optional<QString>>(
        frontPid(), frontWindowFrame(), [fresh](AtspiWorker& w) { return w.selectedText(fresh); }));
}

QCoro::Task<std::optional<QRect>> AtspiAccessibility::selectionBounds() {
    if (!worker->available()) co_return std::nullopt;
    const double ratio = pixelRatio();
    const auto bounds = co_await await(worker->ask<std::optional<QRect>>(
        frontPid(), frontWindowFrame(), [](AtspiWorker& w) { return w.selectionBounds(); }));
    if (!bounds) co_return std::nullopt;
    co_return fromScreenPixels(*bounds, ratio);
}

QCoro::Task<std::optional<QString>> AtspiAccessibility::role(QPoint at) {
    if (!worker->available()) co_return std::nullopt;
    const QPoint pixel = toScreenPixels(at, pixelRatio());
    co_return co_await await(worker->ask<std::optional<QString>>(
        pidAt(pixel), std::nullopt, [pixel](AtspiWorker& w) { return w.role(pixel); }));
}

qint64 AtspiAccessibility::pidOf(uint32_t window) {
    const auto pid = X11Ewmh::items(*connection, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return pid.empty() ? 0 : qint64(pid.front());
}

qint64 AtspiAccessibility::frontPid() {
    if (!connection) return 0;
    const auto window = X11Ewmh::activeWindow(*connection);
    return window ? pidOf(*window) : 0;
}

qint64 AtspiAccessibility::pidAt(QPoint pixel) {
    if (!connection) return 0;
    xcb_connection_t* c = connection->xcb();
    // Down from the root through the window manager's frame to the client, whose window
    // tells its process.
    uint32_t window = connection->root();
    for (int depth = 0; depth < 6; ++depth) {
        auto r = XToolkit::reply(
            xcb_translate_coordinates_reply, c,
            xcb_translate_coordinates(c, connection->root(), window, int16_t(pixel.x()), int16_t(pixel.y())));
        if (!r || r->child == XCB_NONE) return 0;
        window = r->child;
        if (const qint64 pid = pidOf(window)) return pid;
    }
    return 0;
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
