/*
 * Turns a symbol name into a tinted picture, whether for direct painting or as a QIcon. svg()
 * finds the source text, first among the drawings in this code and then in the resources;
 * renderer() parses it and caches the result; image() renders it and replaces its colour. paint()
 * places that image on whole device pixels, and the icon engine calls paint() with a colour from
 * the palette. The renderer cache has no lock, so calls belong on one thread.
 */
#include "look/Symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

// Q_INIT_RESOURCE declares a function of the global namespace, so it must be used outside any
// namespace; that is why this helper stands before Symbols.
static void initSymbolResources() {
    Q_INIT_RESOURCE(brisel_look);
}

namespace Symbols {
namespace {

// Symbols Bootstrap Icons has no fitting picture for, in its 16 × 16 grid.
struct Drawn {
    std::string_view name;
    std::string_view svg;
};

// Only the shapes' coverage matters: image() replaces the black with the colour asked for. A name
// listed here wins over a resource file of the same name.
constexpr Drawn kDrawn[] = {
    {"equal.circle", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<circle cx="8" cy="8" r="7.5" fill="none" stroke="#000" stroke-width="1"/>
<rect x="4.5" y="5.4" width="7" height="1.3" fill="#000"/><rect x="4.5" y="9.3" width="7" height="1.3" fill="#000"/>
</svg>)"},
    {"circle.dotted", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<g fill="#000"><circle cx="8" cy="1.2" r="0.9"/><circle cx="12.8" cy="3.2" r="0.9"/><circle cx="14.8" cy="8" r="0.9"/>
<circle cx="12.8" cy="12.8" r="0.9"/><circle cx="8" cy="14.8" r="0.9"/><circle cx="3.2" cy="12.8" r="0.9"/>
<circle cx="1.2" cy="8" r="0.9"/><circle cx="3.2" cy="3.2" r="0.9"/></g>
</svg>)"},
    {"characters.uppercase",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<g fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round">
<path d="M1 13.5 L4.5 2.5 L8 13.5 M2.2 9.8 H6.8"/>
<path d="M9.8 2.5 H12.2 A2.6 2.6 0 0 1 12.2 7.7 H9.8 M9.8 7.7 H12.4 A2.9 2.9 0 0 1 12.4 13.5 H9.8 Z"/>
</g></svg>)"},
    {"characters.lowercase",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<g fill="none" stroke="#000" stroke-width="1.5" stroke-linecap="round">
<circle cx="4.2" cy="10.3" r="2.9"/><path d="M7.1 7.2 V13.4"/>
<path d="M9.4 2.5 V13.4"/><circle cx="12.3" cy="10.3" r="2.9"/>
</g></svg>)"},
    {"arrow.right.and.line.vertical.and.arrow.left",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<g fill="none" stroke="#000" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round">
<path d="M8 2 V14"/><path d="M1 8 H5.8 M3.8 5.8 L6 8 L3.8 10.2"/><path d="M15 8 H10.2 M12.2 5.8 L10 8 L12.2 10.2"/>
</g></svg>)"},
    // An open hand held up, palm out: the icon font has only pointing hands.
    {"hand.raised.fill",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<g fill="none" stroke="#000" stroke-width="2" stroke-linecap="round">
<path d="M5.3 8.2 V3.9 M7.8 7.6 V2.1 M10.3 7.6 V2.6 M12.7 8.4 V4.4"/>
</g>
<path fill="#000" d="M4.3 7.4 H13.7 V10.2 C13.7 13.1 11.8 15.2 9.1 15.2 H8.3 C6.7 15.2 5.7 14.5 4.9 13.4 L1.9 9.3 C1.4 8.6 1.7 7.8 2.4 7.6 C3 7.4 3.6 7.7 4.3 8.4 Z"/>
</svg>)"},
    // A U-turn back to the left; the icon font has only a reload circle.
    {"arrow.uturn.backward",
     R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<g fill="none" stroke="#000" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">
<path d="M2.6 5.8 H10.2 A3.6 3.6 0 0 1 10.2 13 H6.2"/><path d="M5.6 2.6 L2.4 5.8 L5.6 9"/>
</g></svg>)"},
};

QString resourcePath(std::string_view name) {
    return QStringLiteral(":/brisel/symbols/") + QString::fromUtf8(name.data(), qsizetype(name.size())) +
           QStringLiteral(".svg");
}

void ensureResources() {
    // The static's initialiser runs once, so later calls cost next to nothing.
    static const bool once = (initSymbolResources(), true);
    (void)once;
}

// Parsed once per name; the bar draws the same few icons over and over.
QSvgRenderer* renderer(std::string_view name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString key = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (auto it = cache.constFind(key); it != cache.constEnd()) return it.value().get();
    std::optional<QByteArray> text = svg(name);
    if (!text) return nullptr;
    auto made = std::make_shared<QSvgRenderer>(*text);
    if (!made->isValid()) return nullptr;
    cache.insert(key, made);
    return made.get();
}

} // namespace

std::optional<QByteArray> svg(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (const Drawn& drawn : kDrawn)
        if (drawn.name == name) return QByteArray(drawn.svg.data(), qsizetype(drawn.svg.size()));
    // Must come before the file is opened, since an unregistered resource looks like a missing
    // one.
    ensureResources();
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool has(std::string_view name) {
    return renderer(name) != nullptr;
}

QImage image(std::string_view name, double side, const QColor& color, double pixelRatio) {
    QSvgRenderer* svgRenderer = renderer(name);
    // Rounded to whole pixels: 16 points at 1.25 give 20. A size that rounds to 0 gives an empty
    // image.
    const int pixels = int(std::lround(side * pixelRatio));
    if (!svgRenderer || pixels <= 0) return {};
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        // The block ends the painter before the ratio is set, so the drawing above works in plain
        // pixels.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        svgRenderer->render(&p, QRectF(0, 0, pixels, pixels));
        // Bootstrap draws in currentColor (black here): keep the coverage, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the colour by the alpha already there, so edges stay smooth and a
        // translucent colour stays translucent.
        p.fillRect(out.rect(), color);
    }
    out.setDevicePixelRatio(pixelRatio);
    return out;
}

// Only the box's width sets the size; its height counts for centring alone.
void paint(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage icon = image(name, box.width(), color, ratio);
    if (icon.isNull()) return;
    // The size comes from the finished image, since rounding may have changed it. A box 15 wide at
    // x = 10 and ratio 1.5 gives 23 pixels, or 15.33 units; the left edge falls at 14.75 device
    // pixels and is rounded to 15, which is x = 10.
    const double side = icon.width() / ratio;
    // Centre on the box, on a whole device pixel.
    const double x = std::round((box.center().x() - side / 2) * ratio) / ratio;
    const double y = std::round((box.center().y() - side / 2) * ratio) / ratio;
    painter.drawImage(QPointF(x, y), icon);
}

namespace {

// Looked up at each paint, so icons take on a changed palette without being made again.
QColor inkFor(QIcon::Mode mode) {
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case QIcon::Active:
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
        break;
    }
    return palette.color(QPalette::Active, QPalette::Text);
}

class Engine final : public QIconEngine {
  public:
    // Keeps its own copy of the name, because the view given to icon() may end before the icon
    // does.
    explicit Engine(std::string name) : name_(std::move(name)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The side is a double, so centring keeps halves: 20 in 25 starts at 2.5, and
        // Symbols::paint() does the rounding to device pixels.
        const double side = std::min(rect.width(), rect.height());
        const QRectF box(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                         side);
        // The namespace is spelled out because the member paint() hides the free function of that
        // name.
        Symbols::paint(*painter, box, name_, inkFor(mode));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap out(size);
        out.fill(Qt::transparent);
        QPainter p(&out);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return out;
    }
    QIconEngine* clone() const override { return new Engine(name_); }
    QString key() const override { return QStringLiteral("brisel-symbol"); }

  private:
    std::string name_;
};

} // namespace

QIcon icon(std::string_view name) {
    // An unknown name gives a null icon and not one that paints nothing. For a known one this
    // check also parses the picture, so the first paint finds it in the cache.
    if (!has(name)) return {};
    return QIcon(new Engine(std::string(name)));
}

} // namespace Symbols
