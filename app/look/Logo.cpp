/*
 * Draws the logo from one set of shapes and hands it out as images, icons, SVG text and files.
 * draw() paints shadow, tile, edge and mark in canvas units, and drawn() gives it a fresh image to
 * paint on. image() tries its cache, then the embedded picture, and draws last; icon(), pixmap()
 * and writeTheme() get their pixels through it. writePictures() calls drawn() directly, because
 * its files are what shipped() reads back. svg() repeats the geometry and shadow numbers of
 * draw(), so a change in one belongs in the other too.
 */
#include "look/Logo.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QResource>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace Logo {
namespace {

constexpr double kCanvas = 1024;

// The hairline carries its own alpha: 0.08 of 255 rounds to 20. markShadow is set for the paper
// style only.
struct Colors {
    QColor top, bottom, mark, hairline;
    bool markShadow;
};

Colors colors(Style style) {
    if (style == Style::paper)
        return {QColor(255, 255, 255), QColor(228, 228, 233), QColor(17, 17, 20),
                QColor(0, 0, 0, qRound(0.08 * 255)), true};
    return {QColor(28, 28, 30), QColor(0, 0, 0), QColor(255, 255, 255),
            QColor(255, 255, 255, qRound(0.08 * 255)), false};
}

// One box-blur pass over the alpha channel, along rows (horizontal) or columns.
void boxPass(std::vector<float>& a, int w, int h, int radius, bool horizontal) {
    // A radius of 0 averages one pixel with itself, so there is nothing to do.
    if (radius < 1) return;
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    // Each row or column is copied out first, so the averages read unblurred values while the
    // results go back into the same buffer.
    std::vector<float> line(length), out(length);
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i)
            line[i] = horizontal ? a[l * w + i] : a[i * w + l];
        // A running sum over 2 × radius + 1 pixels makes the cost independent of the radius.
        // Positions beyond an end count as the end pixel. With radius 2, the step from pixel 5 to
        // pixel 6 adds pixel 8 and drops pixel 3.
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += line[std::clamp(i, 0, length - 1)];
        for (int i = 0; i < length; ++i) {
            out[i] = sum * scale;
            sum += line[std::min(i + radius + 1, length - 1)] - line[std::max(i - radius, 0)];
        }
        for (int i = 0; i < length; ++i)
            (horizontal ? a[l * w + i] : a[i * w + l]) = out[i];
    }
}

// A drop shadow of `shape`: its coverage offset, blurred (three box passes approximate a
// Gaussian of half the blur value, as the shadow parameters mean it) and tinted.
void shadow(QPainter& p, int pixels, const QPainterPath& shape, double dy, double blur, double alpha) {
    const double k = pixels / kCanvas;
    QImage mask(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must finish before the mask's pixels are
        // read. Scaling comes before the translation, so dy is in canvas units.
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.scale(k, k);
        m.translate(0, dy);
        m.fillPath(shape, Qt::black);
    }
    std::vector<float> a(size_t(pixels) * pixels);
    for (int y = 0; y < pixels; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < pixels; ++x)
            a[size_t(y) * pixels + x] = qAlpha(row[x]);
    }
    // With k = pixels / 1024, the tile's blur of 28 at 512 pixels gives sigma 7 and (sqrt(197) -
    // 1) / 2 = 6.52, so radius 7 and a box 15 wide. At 16 pixels sigma is 0.22 and the radius
    // rounds to 0: the shadow is then offset and tinted but not blurred.
    const double sigma = blur * k / 2;
    // Box width for three passes giving this sigma: w = sqrt(12σ²/3 + 1).
    const int radius = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, pixels, pixels, radius, true);
        boxPass(a, pixels, pixels, radius, false);
    }
    // The mask is reused for the result. Its colour is black, so the premultiplied and the plain
    // form of a pixel are the same and only alpha has to be written.
    for (int y = 0; y < pixels; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < pixels; ++x)
            row[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(a[size_t(y) * pixels + x] * alpha)), 0, 255));
    }
    // The mask is already in device pixels, so the canvas scale is lifted while it is drawn and
    // comes back with restore() for the shapes that follow.
    p.save();
    p.resetTransform();
    p.drawImage(0, 0, mask);
    p.restore();
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Paints from back to front, so each layer covers the one before. The painter is left scaled to
// canvas units, and `pixels` must be the side of the image it paints on, since shadow() sizes its
// mask by it.
void draw(QPainter& p, int pixels, Style style) {
    const Colors c = colors(style);
    const double k = pixels / kCanvas;
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(k, k);
    const QPainterPath tile = rounded(QRectF(100, 100, 824, 824), 185);

    shadow(p, pixels, tile, 12, 28, 0.4);
    p.fillPath(tile, c.bottom);

    QLinearGradient gradient(512, 100, 512, 924);
    gradient.setColorAt(0, c.top);
    gradient.setColorAt(1, c.bottom);
    p.fillPath(tile, gradient);

    // The stroke is 3 wide on a path inset by 2, so it covers 100.5 to 103.5 and stays inside the
    // tile's edge at 100. The radius shrinks by the same 2, from 185 to 183, which keeps both
    // outlines concentric.
    p.setPen(QPen(c.hairline, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(QRectF(102, 102, 820, 820), 183));

    const QPainterPath m = mark(QRectF(0, 0, kCanvas, kCanvas));
    if (c.markShadow) shadow(p, pixels, m, 10, 18, 0.18);
    p.fillPath(m, c.mark);
}

// Gives names such as paper-16.argb. writePictures() and shipped() both build the name here, so
// the files written are the ones looked up.
QString pictureName(Style style, int pixels) {
    return QStringLiteral("%1-%2.argb").arg(style == Style::paper ? "paper" : "mono").arg(pixels);
}

// An icon drawn square at every size asked for, by `draw` (pixels to a picture).
class Engine final : public QIconEngine {
  public:
    using Draw = std::function<QImage(int)>;
    Engine(Draw draw, QString key, QString name)
        : draw_(std::move(draw)), key_(std::move(key)), name_(std::move(name)) {}
    // The picture is made in device pixels and drawn into a target in logical units. A 40 × 24
    // rectangle at ratio 2 gets a 48-pixel picture in a centred square of side 24, starting 8
    // units in.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                           side);
        painter->drawImage(target, draw_(qRound(side * dpr)));
    }
    // Here the size counts as pixels already, so no device ratio is applied.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        // A square, as every window icon is: the picture itself, not painted over a clear one.
        if (size.width() == size.height()) return QPixmap::fromImage(draw_(side));
        QPixmap out(size);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.drawImage((size.width() - side) / 2, (size.height() - side) / 2, draw_(side));
        return out;
    }
    // The copy shares nothing with this engine: the drawing functions passed in capture a style or
    // a flag by value.
    QIconEngine* clone() const override { return new Engine(draw_, key_, name_); }
    QString key() const override { return key_; }
    QString iconName() override { return name_; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int n : kSizes)
            sizes.append(QSize(n, n));
        return sizes;
    }

  private:
    Draw draw_;
    QString key_, name_;
};

} // namespace

QImage trayImage(bool lightPanel, int pixels) {
    if (pixels < 1) return {};
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark of a square grown by 0.32 of its side all round: it fills the glyph's square
    // as a menu-bar symbol does, without the tile.
    const double grow = pixels * 0.32;
    // For 100 pixels the mark's square runs from -32 to 132, a side of 164. The mark then spans
    // about 83 pixels across and 73 down, from 15 to 88, so nothing is cut off at the image's
    // edge.
    const QRectF grown(-grow, -grow, pixels + 2 * grow, pixels + 2 * grow);
    p.fillPath(mark(grown), lightPanel ? QColor(24, 24, 27) : QColor(Qt::white));
    return out;
}

QIcon trayIcon(bool lightPanel) {
    // A few filled polygons: cheap enough to draw at each request.
    return QIcon(new Engine([lightPanel](int pixels) { return trayImage(lightPanel, pixels); },
                            QStringLiteral("brisel-tray"), QStringLiteral("brisel-symbolic")));
}

// The scale comes from the width alone, so a rectangle that is not square moves the mark but never
// distorts it. On the full canvas a unit is 2.9, the centre x is 512 and the base line lies at
// 524.
QPainterPath mark(const QRectF& r) {
    const double u = r.width() / kCanvas * 2.9;
    const double cx = r.center().x();
    // The base line, measured from the top: the drawing's y grows downward.
    const double b = r.top() + r.height() * (kCanvas - 500) / kCanvas;
    // Turns mark units, counted from the centre line and upward from the base line, into the
    // rectangle's coordinates.
    auto at = [&](double p, double q) { return QPointF(cx + p * u, b - q * u); };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double caret[][2] = {{-89, -6.5}, {-20, 78.5}, {20, 78.5}, {89, -6.5},
                               {44, -6.5},  {0, 55.5},   {-44, -6.5}};
    path.moveTo(at(caret[0][0], caret[0][1]));
    for (size_t i = 1; i < std::size(caret); ++i)
        path.lineTo(at(caret[i][0], caret[i][1]));
    path.closeSubpath();
    // Lower-left corners; a square's top edge is 36 units above it.
    const double squares[][2] = {{-44, -42.5}, {8, -42.5}, {-18, -78.5}};
    // QRectF wants the top-left corner, hence the 36 added to y. The upper two squares then have
    // their top at -6.5, level with the caret's feet, and the third has its top at -42.5, where
    // those two end.
    for (const auto& s : squares)
        path.addRect(QRectF(at(s[0], s[1] + 36), QSizeF(36 * u, 36 * u)));
    return path;
}

QImage drawn(Style style, int pixels) {
    if (pixels < 1) return {};
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    draw(p, pixels, style);
    return out;
}

QImage shipped(Style style, int pixels) {
    // Stored uncompressed as the picture's own pixels, so the picture is the module's mapped
    // bytes: nothing to decode and nothing copied.
    const QResource picture(QStringLiteral(":/brisel/logo/%1").arg(pictureName(style, pixels)));
    // The file has no header, so its length is the only check on its dimensions: 16 pixels square
    // must be exactly 1024 bytes. A wrong length or compressed data would make the image below
    // read the wrong bytes or run past the end.
    const qint64 bytes = qint64(pixels) * pixels * 4;
    if (!picture.isValid() || picture.compressionAlgorithm() != QResource::NoCompression ||
        picture.size() != bytes)
        return {};
    // This image does not own its bytes; it points into the resource, which has to stay registered
    // as long as the image or a shared copy of it is in use.
    const QImage mapped(picture.data(), pixels, pixels, pixels * 4, QImage::Format_ARGB32_Premultiplied);
    // Qt reads pixels as whole words.
    return reinterpret_cast<quintptr>(picture.data()) % 4 == 0 ? mapped : mapped.copy();
}

QImage image(Style style, int pixels) {
    if (pixels < 1) return {};
    // The shadow's blur is most of the cost, and Qt asks for the same few sizes again and
    // again (every tray repaint, every window icon; a window's icon property carries every
    // listed size): each size is made once per run, the listed ones from the build's pictures.
    static std::mutex lock;
    // Nothing is removed from this cache, so each different size asked for stays in memory until
    // the program ends.
    static QHash<std::pair<int, int>, QImage> made;
    const std::pair<int, int> key{int(style), pixels};
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
    }
    // Made without holding the lock, so a slow drawing does not block other sizes. Two threads may
    // make the same picture at once; the later insert replaces an equal one.
    QImage out = shipped(style, pixels);
    if (out.isNull()) out = drawn(style, pixels);
    const std::lock_guard<std::mutex> hold(lock);
    made.insert(key, out);
    return out;
}

QPixmap pixmap(Style style, int side, qreal ratio) {
    // The fraction is dropped: 45 points at 1.5 are 67.5, so 67 pixels. The cache goes by pixels
    // and not by ratio, so 64 points at 1 and 32 points at 2 share one entry.
    const int pixels = int(side * ratio);
    static std::mutex lock;
    static QHash<std::pair<int, int>, QImage> scaledOnce;
    const std::pair<int, int> key{int(style), pixels};
    QImage scaled;
    {
        const std::lock_guard<std::mutex> hold(lock);
        scaled = scaledOnce.value(key);
    }
    if (scaled.isNull()) {
        // image() takes its own lock, so this one is not held during the call. The source of 512
        // is a listed size and can come from the embedded pictures.
        scaled = image(style, 512).scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const std::lock_guard<std::mutex> hold(lock);
        scaledOnce.insert(key, scaled);
    }
    // Set on the local copy after the insert: QImage detaches on the change, so the cached picture
    // keeps its own ratio for callers with another one.
    scaled.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(scaled);
}

QIcon icon(Style style) {
    return QIcon(new Engine([style](int pixels) { return image(style, pixels); },
                            QStringLiteral("brisel-logo"), QStringLiteral("brisel")));
}

QString writePictures(const QString& folder) {
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot make the folder ") + folder;
    for (const Style style : {Style::paper, Style::mono})
        for (const int n : kSizes) {
            const QString name = folder + QLatin1Char('/') + pictureName(style, n);
            // drawn() and not image(), which would prefer a picture already embedded over the
            // current drawing.
            const QImage picture = drawn(style, n);
            QFile file(name);
            // At four bytes a pixel the rows need no padding, so the file is n × n × 4 bytes, the
            // length shipped() checks. The first failure ends the run and leaves the files written
            // before it.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()) !=
                    picture.sizeInBytes())
                return QStringLiteral("cannot write ") + name;
        }
    return {};
}

namespace {

// SVG path data of a painter path, its curves as cubic Béziers.
QString pathData(const QPainterPath& path) {
    QString d;
    // QString::number ignores the locale, so the decimal sign is a point, as SVG needs.
    const auto num = [](double v) { return QString::number(v, 'f', 2); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += QStringLiteral("M%1 %2").arg(num(e.x), num(e.y));
        } else if (e.isLineTo()) {
            // QPainterPath stores a cubic curve as three elements: the first control point, then
            // the second one and the end point as data elements. All three go into one C command,
            // and the index skips the two already used.
            d += QStringLiteral("L%1 %2").arg(num(e.x), num(e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element b = path.elementAt(i + 1), c = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(num(e.x), num(e.y), num(b.x), num(b.y), num(c.x), num(c.y));
            i += 2;
        }
    }
    return d;
}

// This form has no alpha. The hairline's is written separately as stroke-opacity, where 20 / 255
// becomes 0.08.
QString colour(const QColor& c) {
    return c.name(QColor::HexRgb);
}

} // namespace

QByteArray svg(Style style) {
    const Colors c = colors(style);
    // Gaussian shadows of half the blur value, as draw() makes them.
    const auto shadowFilter = [](const char* id, double dy, double blur, double alpha) {
        return QStringLiteral("<filter id=\"%1\" x=\"-20%\" y=\"-20%\" width=\"140%\" height=\"140%\">"
                              "<feDropShadow dx=\"0\" dy=\"%2\" stdDeviation=\"%3\" flood-color=\"#000000\" "
                              "flood-opacity=\"%4\"/></filter>")
            .arg(QLatin1String(id))
            .arg(dy)
            .arg(blur / 2)
            .arg(alpha);
    };
    const QString tile = pathData(rounded(QRectF(100, 100, 824, 824), 185));
    QString out = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"1024\" "
                                 "viewBox=\"0 0 1024 1024\"><defs>"
                                 "<linearGradient id=\"tile\" x1=\"512\" y1=\"100\" x2=\"512\" y2=\"924\" "
                                 "gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" stop-color=\"%1\"/>"
                                 "<stop offset=\"1\" stop-color=\"%2\"/></linearGradient>")
                      .arg(colour(c.top), colour(c.bottom));
    out += shadowFilter("tileShadow", 12, 28, 0.4) + shadowFilter("markShadow", 10, 18, 0.18) + "</defs>";
    out += QStringLiteral("<path d=\"%1\" fill=\"%2\" filter=\"url(#tileShadow)\"/>")
               .arg(tile, colour(c.bottom));
    out += QStringLiteral("<path d=\"%1\" fill=\"url(#tile)\"/>").arg(tile);
    out += QStringLiteral(
               "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-opacity=\"%3\" stroke-width=\"3\"/>")
               .arg(pathData(rounded(QRectF(102, 102, 820, 820), 183)), colour(c.hairline))
               .arg(c.hairline.alphaF(), 0, 'f', 2);
    out += QStringLiteral("<path d=\"%1\" fill=\"%2\"%3/>")
               .arg(pathData(mark(QRectF(0, 0, kCanvas, kCanvas))), colour(c.mark),
                    c.markShadow ? QStringLiteral(" filter=\"url(#markShadow)\"") : QString());
    out += QStringLiteral("</svg>\n");
    return out.toUtf8();
}

QString writeTheme(const QString& root, Style style) {
    // The PNGs come through image(), so listed sizes use the embedded pictures where there are
    // any. The first failure stops the run, and what was written so far stays.
    for (const int n : kSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(n);
        if (!QDir().mkpath(folder)) return QStringLiteral("cannot make the folder ") + folder;
        const QString file = folder + QStringLiteral("/brisel.png");
        if (!image(style, n).save(file, "PNG")) return QStringLiteral("cannot write ") + file;
    }
    const QString folder = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot make the folder ") + folder;
    QFile scalable(folder + QStringLiteral("/brisel.svg"));
    const QByteArray picture = svg(style);
    if (!scalable.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        scalable.write(picture) != picture.size())
        return QStringLiteral("cannot write ") + scalable.fileName();
    return {};
}

} // namespace Logo
