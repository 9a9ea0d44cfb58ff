#include "look/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QScreen>

#include <cstdio>

// Outside any namespace: Q_INIT_RESOURCE declares a global function.
static void initLookResources() {
    Q_INIT_RESOURCE(brisel_look);
}

namespace Fonts {
namespace {

constexpr const char* kFiles[] = {
    ":/brisel/fonts/Inter-Regular.otf",  ":/brisel/fonts/Inter-Medium.otf",
    ":/brisel/fonts/Inter-SemiBold.otf", ":/brisel/fonts/Inter-Bold.otf",
    ":/brisel/fonts/DejaVuSans.ttf",     ":/brisel/fonts/DejaVuSans-Bold.ttf",
    ":/brisel/fonts/DejaVuSansMono.ttf", ":/brisel/fonts/DejaVuSansMono-Bold.ttf",
};

// Qt turns points into pixels with the device's logical DPI; dividing it out again keeps one
// point equal to one device-independent pixel whatever DPI the screen reports.
double logicalDpi() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
    return 96.0;
}

} // namespace

bool load() {
    static const bool loaded = [] {
        initLookResources();
        bool ok = true;
        for (const char* file : kFiles) {
            // Handed over in place: the font database keeps the bytes for as long as it
            // runs, and a copy would put the eight files on the heap for good.
            const QResource resource(QString::fromLatin1(file));
            const QByteArray bytes =
                resource.compressionAlgorithm() == QResource::NoCompression
                    ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size())
                    : resource.uncompressedData();
            if (bytes.isEmpty() || QFontDatabase::addApplicationFontFromData(bytes) < 0) {
                qWarning("Brisel: could not load the embedded font %s", file);
                ok = false;
            }
        }
        return ok;
    }();
    return loaded;
}

QStringList families(Design design) {
    if (design == Design::monospaced)
        return {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans")};
    return {QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")};
}

QFont make(double points, QFont::Weight weight, Design design) {
    load();
    QFont font;
    font.setFamilies(families(design));
    font.setStyleHint(design == Design::monospaced ? QFont::Monospace : QFont::SansSerif);
    font.setWeight(weight);
    font.setPointSizeF(points * 72.0 / logicalDpi());
    // The desktop's hinting and sub-pixel settings differ from machine to machine; without
    // them every machine rasterises the same shapes.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return font;
}

double points(const QFont& font) {
    return font.pointSizeF() * logicalDpi() / 72.0;
}

} // namespace Fonts
