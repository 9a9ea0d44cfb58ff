#pragma once
// The bar as a screen reader sees it: the push buttons of an application over AT-SPI.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>

#include <functional>
#include <optional>
#include <string>

#include <atspi/atspi.h>

// Depth-first through an accessible tree; stops at the first node the visitor accepts
// and returns it with a reference the caller drops.
inline AtspiAccessible* findAccessible(AtspiAccessible* node,
                                       const std::function<bool(AtspiAccessible*)>& accept, int depth = 0) {
    if (!node || depth > 12) return nullptr;
    if (accept(node)) return static_cast<AtspiAccessible*>(g_object_ref(node));
    const int n = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        AtspiAccessible* found = findAccessible(child, accept, depth + 1);
        if (child) g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
}

inline QString accessibleName(AtspiAccessible* node) {
    gchar* own = atspi_accessible_get_name(node, nullptr);
    const QString name = QString::fromUtf8(own ? own : "");
    g_free(own);
    return name;
}

// The application with this process id on the accessibility bus, referenced, or null.
inline AtspiAccessible* accessibleApp(qint64 pid) {
    atspi_init();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    const int n = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < n && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && qint64(atspi_accessible_get_process_id(app, nullptr)) == pid)
            found = app;
        else if (app)
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// The names of every push button of the application, in tree order.
inline QStringList buttonNames(qint64 pid) {
    QStringList names;
    AtspiAccessible* app = accessibleApp(pid);
    (void)findAccessible(app, [&](AtspiAccessible* node) {
        if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_PUSH_BUTTON) names << accessibleName(node);
        return false;
    });
    if (app) g_object_unref(app);
    return names;
}

// The named button of the application with this process id, pressed through its action.
inline bool pressOverAtspi(qint64 pid, const char* name) {
    AtspiAccessible* app = accessibleApp(pid);
    bool pressed = false;
    AtspiAccessible* button = findAccessible(app, [&](AtspiAccessible* node) {
        return accessibleName(node) == QString::fromUtf8(name) &&
               atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_PUSH_BUTTON;
    });
    if (button) {
        if (AtspiAction* action = atspi_accessible_get_action_iface(button)) {
            pressed = atspi_action_do_action(action, 0, nullptr);
            g_object_unref(action);
        }
        g_object_unref(button);
    }
    if (app) g_object_unref(app);
    return pressed;
}

// The application's top-level accessibles as "role name (showing)", for failure messages.
inline std::string topLevels(qint64 pid) {
    std::string out;
    AtspiAccessible* app = accessibleApp(pid);
    const int n = app ? atspi_accessible_get_child_count(app, nullptr) : 0;
    for (int i = 0; i < n; ++i) {
        AtspiAccessible* c = atspi_accessible_get_child_at_index(app, i, nullptr);
        if (!c) continue;
        gchar* role = atspi_accessible_get_role_name(c, nullptr);
        AtspiStateSet* states = atspi_accessible_get_state_set(c);
        out += std::string(role ? role : "?") + " '" + accessibleName(c).toStdString() + "'" +
               (states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING) ? " (showing)" : "") + "; ";
        g_free(role);
        if (states) g_object_unref(states);
        g_object_unref(c);
    }
    if (app) g_object_unref(app);
    return out;
}

// Whether the application shows a top-level window of this name.
inline bool showsWindow(qint64 pid, const QString& title) {
    AtspiAccessible* app = accessibleApp(pid);
    bool shows = false;
    const int n = app ? atspi_accessible_get_child_count(app, nullptr) : 0;
    for (int i = 0; i < n && !shows; ++i) {
        AtspiAccessible* c = atspi_accessible_get_child_at_index(app, i, nullptr);
        if (!c) continue;
        AtspiStateSet* states = atspi_accessible_get_state_set(c);
        shows = accessibleName(c) == title && states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (states) g_object_unref(states);
        g_object_unref(c);
    }
    if (app) g_object_unref(app);
    return shows;
}

// Whether a node of the application has this name and shows.
inline bool showsNode(qint64 pid, const QString& name) {
    AtspiAccessible* app = accessibleApp(pid);
    AtspiAccessible* node = findAccessible(app, [&](AtspiAccessible* n) {
        if (accessibleName(n) != name) return false;
        AtspiStateSet* states = atspi_accessible_get_state_set(n);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (states) g_object_unref(states);
        return showing;
    });
    if (node) g_object_unref(node);
    if (app) g_object_unref(app);
    return node != nullptr;
}

// The application's first text field, a terminal's screen or an editor's document,
// referenced, or null.
inline AtspiAccessible* firstTextField(qint64 pid) {
    AtspiAccessible* app = accessibleApp(pid);
    AtspiAccessible* field = findAccessible(app, [](AtspiAccessible* node) {
        const AtspiRole role = atspi_accessible_get_role(node, nullptr);
        return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TERMINAL;
    });
    if (app) g_object_unref(app);
    return field;
}

// What the application's first entry (a password field too) holds, where its caret is and
// whether it has the focus, over AT-SPI (empty, -1 and false until the application has registered it).
struct FieldState {
    QString text;
    int caret = -1;
    bool focused = false;
};
inline FieldState fieldState(qint64 pid) {
    FieldState out;
    AtspiAccessible* app = accessibleApp(pid);
    AtspiAccessible* field = findAccessible(app, [](AtspiAccessible* node) {
        const AtspiRole role = atspi_accessible_get_role(node, nullptr);
        return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT;
    });
    if (app) g_object_unref(app);
    if (!field) return out;
    if (AtspiStateSet* states = atspi_accessible_get_state_set(field)) {
        out.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        g_object_unref(states);
    }
    if (AtspiText* text = atspi_accessible_get_text_iface(field)) {
        gchar* all = atspi_text_get_text(text, 0, -1, nullptr);
        out.text = QString::fromUtf8(all ? all : "");
        g_free(all);
        out.caret = atspi_text_get_caret_offset(text, nullptr);
        g_object_unref(text);
    }
    g_object_unref(field);
    return out;
}

// Where the character at this offset of the application's first text field is, in
// screen pixels, over AT-SPI; empty until the application has registered and drawn it.
inline std::optional<QRect> characterOnScreen(qint64 pid, int offset) {
    std::optional<QRect> out;
    AtspiAccessible* field = firstTextField(pid);
    if (field) {
        if (AtspiText* text = atspi_accessible_get_text_iface(field)) {
            if (AtspiRect* r =
                    atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                if (r->width > 0 && r->height > 0) out = QRect(r->x, r->y, r->width, r->height);
                g_free(r);
            }
            g_object_unref(text);
        }
        g_object_unref(field);
    }
    return out;
}

// Where the application's named push button is on the screen, once it shows (within
// 20 s); none when it did not.
inline std::optional<QRect> showingButtonFrame(qint64 pid, const QString& name) {
    std::optional<QRect> out;
    (void)QTest::qWaitFor(
        [&] {
            AtspiAccessible* app = accessibleApp(pid);
            AtspiAccessible* button = findAccessible(app, [&](AtspiAccessible* node) {
                if (accessibleName(node) != name ||
                    atspi_accessible_get_role(node, nullptr) != ATSPI_ROLE_PUSH_BUTTON)
                    return false;
                AtspiStateSet* states = atspi_accessible_get_state_set(node);
                const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
                if (states) g_object_unref(states);
                return showing;
            });
            if (button) {
                if (AtspiComponent* c = atspi_accessible_get_component_iface(button)) {
                    if (AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                        if (r->width > 0) out = QRect(r->x, r->y, r->width, r->height);
                        g_free(r);
                    }
                    g_object_unref(c);
                }
                g_object_unref(button);
            }
            if (app) g_object_unref(app);
            return out.has_value();
        },
        20000);
    return out;
}
