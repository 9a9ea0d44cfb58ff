/*
 * Finds the desktop's handler for a URL and launches it, or only tells whether there is one; both
 * go through handlerFor, so they choose by the same rule. A separate lookup turns a desktop
 * entry's id into its display name. GLib objects and strings are held in unique_ptrs with matching
 * deleters.
 */
#include "desktop/x11/GioOpener.h"

#include <QFileInfo>

#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace {

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using AppInfo = std::unique_ptr<GAppInfo, Unref>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

// The handler for the URL: by scheme, or for a local file by its type, which comes from
// the caller or from the name (no read of the file, which may sit on a hung mount).
AppInfo handlerFor(const QUrl& url, const QString& fileType) {
    if (!url.isValid() || url.scheme().isEmpty()) return nullptr;
    if (url.isLocalFile()) {
        std::unique_ptr<gchar, GFree> type;
        if (!fileType.isEmpty()) {
            type.reset(g_content_type_from_mime_type(fileType.toUtf8().constData()));
        } else {
            const QByteArray name = QFileInfo(url.toLocalFile()).fileName().toUtf8();
            // Null data and length 0 make GLib guess from the name alone.
            type.reset(g_content_type_guess(name.constData(), nullptr, 0, nullptr));
        }
        if (!type) return nullptr;
        return AppInfo(g_app_info_get_default_for_type(type.get(), FALSE));
    }
    return AppInfo(g_app_info_get_default_for_uri_scheme(url.scheme().toUtf8().constData()));
}

} // namespace

bool GioOpener::open(const QUrl& url, const QString& fileType) {
    AppInfo app = handlerFor(url, fileType);
    if (!app) return false;
    const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
    // A one-node list on the stack that borrows the bytes of uri, which must stay alive until the
    // launch call returns; neither is freed by hand.
    GList list{const_cast<char*>(uri.constData()), nullptr, nullptr};
    GError* error = nullptr;
    const gboolean started = g_app_info_launch_uris(app.get(), &list, nullptr, &error);
    // The reason is dropped; callers learn of a failure only from the returned flag.
    if (error) g_error_free(error);
    return started;
}

bool GioOpener::handles(const QUrl& url, const QString& fileType) {
    return handlerFor(url, fileType) != nullptr;
}

std::optional<QString> GioOpener::appName(const QString& desktopId) {
    // Takes an id without its .desktop suffix; a slash would make it a path rather than an id.
    if (desktopId.isEmpty() || desktopId.contains('/')) return std::nullopt;
    const QByteArray id = (desktopId + QStringLiteral(".desktop")).toUtf8();
    std::unique_ptr<GDesktopAppInfo, Unref> info(g_desktop_app_info_new(id.constData()));
    if (!info) return std::nullopt;
    const char* name = g_app_info_get_name(G_APP_INFO(info.get()));
    if (!name) return std::nullopt;
    return QString::fromUtf8(name);
}
