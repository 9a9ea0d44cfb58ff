/*
 * Supplies the bar's colours, fonts and card shape, and decides between light and dark. isLight()
 * reads the saved theme at each call and asks for the system's appearance only when the theme is
 * "system". That question goes to a replacement set through setSystemAppearance(), or else to the
 * shared DesktopAppearance, whose cache keeps the blocking D-Bus call out of most draws, with the
 * palette as the last resort. The settings store and the replacement sit in function-local slots
 * that the setters change at run time.
 */
#include "look/Look.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "look/Fonts.h"
#include "model/SettingRead.h"
#include "services/SettingsStore.h"

namespace Look {
namespace {

// The slot holds a borrowed pointer: the store must outlive its use here, or be replaced with null
// first.
const SettingsStore*& settingsSlot() {
    static const SettingsStore* slot = nullptr;
    return slot;
}

SystemAppearance& appearanceSlot() {
    static SystemAppearance slot;
    return slot;
}

const SettingsStore& settings() {
    if (const SettingsStore* store = settingsSlot()) return *store;
    // Created at the first read without a store set, then kept, so going back to null later reuses
    // it.
    static const SettingsStore own;
    return own;
}

} // namespace

const QColor& ai() {
    static const QColor color = QColor::fromRgbF(0.6f, 0.5f, 1.0f);
    return color;
}

const QFont& font() {
    static const QFont made = Fonts::make(11.5, QFont::Medium, Fonts::Design::monospaced);
    return made;
}

const QFont& small() {
    static const QFont made = Fonts::make(10.5, QFont::Normal, Fonts::Design::monospaced);
    return made;
}

QColor base(bool light) {
    return light ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

// Multiplies the alpha the colour already has: 0.5 at opacity 0.5 gives 0.25.
QColor at(const QColor& color, double opacity) {
    QColor out = color;
    out.setAlphaF(float(color.alphaF() * opacity));
    return out;
}

QColor secondary(bool light) {
    return at(base(light), 0.55);
}

const QColor& red() {
    static const QColor color = QColor::fromRgbF(1.0f, 0.23f, 0.19f);
    return color;
}

QColor cardFill(bool light) {
    return at(light ? QColor::fromRgbF(0.98f, 0.98f, 0.98f) : QColor::fromRgbF(0.09f, 0.09f, 0.10f), 0.97);
}

QColor cardStroke(bool light) {
    return at(base(light), light ? 0.14 : 0.12);
}

void paintCard(QPainter& painter, const QRectF& rect, double radius, bool light, bool opaque) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the middle of the one-wide stroke on a pixel's centre: an edge at
    // 0 is drawn from 0 to 1 and stays sharp and inside `rect`.
    const QRectF card = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = continuousRect(card, radius);
    const QColor fill = cardFill(light);
    // The solid fill goes first and covers the full rectangle; the card's fill of the same colour
    // then changes nothing visible, and only the stroke shows the rounding.
    if (opaque) {
        QColor solid = fill;
        solid.setAlphaF(1);
        painter.fillRect(rect, solid);
    }
    painter.fillPath(path, fill);
    painter.setPen(QPen(cardStroke(light), 1));
    painter.drawPath(path);
    painter.restore();
}

QPainterPath continuousRect(const QRectF& rect, double radius) {
    constexpr double kSpan = 1.52866483;
    // Caps the radius so that two corners on the shorter side meet in its middle and do not
    // overlap. For 100 × 30 and radius 12, 30 / 2 / 1.5287 gives 9.81, and each corner spans 15.
    const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2 / kSpan));
    QPainterPath path;
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // One corner as three cubic pieces, in units of r measured inwards from the corner along
    // the edge it leaves (a) and the edge it reaches (b).
    struct Piece {
        double c1a, c1b, c2a, c2b, a, b;
    };
    constexpr Piece kCorner[] = {
        {1.08849323, 0, 0.86840689, 0, 0.66993427, 0.06549600},
        {0.37282392, 0.18292360, 0.18292360, 0.37282392, 0.06549600, 0.66993427},
        {0, 0.86840689, 0, 1.08849323, 0, kSpan},
    };
    // Corners clockwise from the top right: the corner point, the direction along the edge
    // towards it and the direction of the next edge.
    struct Corner {
        QPointF at, along, next;
    };
    const Corner corners[] = {
        {rect.topRight(), {1, 0}, {0, 1}},
        {rect.bottomRight(), {0, 1}, {-1, 0}},
        {rect.bottomLeft(), {-1, 0}, {0, -1}},
        {rect.topLeft(), {0, -1}, {1, 0}},
    };
    // For the top right corner, a moves left along the top edge and b moves down the right edge.
    // One table of pieces thus serves all four corners.
    auto point = [r](const Corner& c, double a, double b) {
        return c.at - c.along * (a * r) + c.next * (b * r);
    };
    // Starts where the top left corner ends, on the top edge. Each round draws the straight edge
    // up to its corner and then the curve, so the last one arrives back at this point.
    path.moveTo(point(corners[3], 0, kSpan));
    for (const Corner& c : corners) {
        path.lineTo(point(c, kSpan, 0));
        for (const Piece& p : kCorner)
            path.cubicTo(point(c, p.c1a, p.c1b), point(c, p.c2a, p.c2b), point(c, p.a, p.b));
    }
    path.closeSubpath();
    return path;
}

void readSettingsFrom(const SettingsStore* store) {
    settingsSlot() = store;
}

void setSystemAppearance(SystemAppearance appearance) {
    appearanceSlot() = std::move(appearance);
}

bool isLight(BarTheme theme, const SystemAppearance& system) {
    switch (theme) {
    case BarTheme::light:
        return true;
    case BarTheme::dark:
        return false;
    case BarTheme::system:
        // An empty function is allowed here and counts as no answer.
        return system ? system().value_or(false) : false;
    }
    return false;
}

bool isLight() {
    // Built once, but the lambda runs at each use, so a changed desktop preference is noticed when
    // the cached answer expires.
    static const SystemAppearance desktop = [] {
        return std::optional<bool>(DesktopAppearance::shared().prefersLight().value_or(paletteIsLight()));
    };
    const SystemAppearance& injected = appearanceSlot();
    return isLight(BriselModel::read<Setting::barTheme>(settings()), injected ? injected : desktop);
}

QColor accent() {
    return color(BriselModel::read<Setting::accent>(settings()));
}

DesktopAppearance::DesktopAppearance(Query query, Clock clock)
    : query_(std::move(query)), clock_(std::move(clock)) {}

// An answer got at 5000 ms is used until 5999, a failure until 34999; a clock that went backwards
// also asks again. "No preference" is an answer too, so it is kept for the short time although the
// result is empty. A failed query replaces an earlier answer.
std::optional<bool> DesktopAppearance::prefersLight() {
    const int64_t now = clock_();
    const int64_t keep = value_ ? kAnswerMs : kFailureMs;
    if (!askedAt_ || now - *askedAt_ >= keep || now < *askedAt_) {
        value_ = query_();
        askedAt_ = now;
    }
    if (!value_) return std::nullopt;
    return fromColorScheme(*value_);
}

std::optional<bool> DesktopAppearance::fromColorScheme(uint32_t value) {
    if (value == 1) return false;
    if (value == 2) return true;
    return std::nullopt;
}

std::optional<uint32_t> DesktopAppearance::readPortal(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread until the reply or the timeout, which is why failures are
    // remembered longer than answers.
    return colorSchemeFromReply(bus.call(call, QDBus::Block, timeoutMs));
}

std::optional<uint32_t> DesktopAppearance::colorSchemeFromReply(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Read wraps the value in one variant more than the setting itself has; ReadOne does not.
    QVariant value = reply.arguments().constFirst();
    // Unwraps as many layers as there are, so both reply shapes end at the plain value. Another
    // type than an unsigned integer counts as no answer.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::UInt) return std::nullopt;
    return value.toUInt();
}

DesktopAppearance& DesktopAppearance::shared() {
    static DesktopAppearance appearance([] { return readPortal(); },
                                        [] {
                                            // The timer starts at the first reading, so times
                                            // count from there; only differences matter to the
                                            // cache.
                                            static QElapsedTimer timer = [] {
                                                QElapsedTimer t;
                                                t.start();
                                                return t;
                                            }();
                                            return int64_t(timer.elapsed());
                                        });
    return appearance;
}

bool paletteIsLight() {
    // A palette needs a GUI application. Without one the answer is dark.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightnessF() > palette.color(QPalette::WindowText).lightnessF();
}

} // namespace Look
