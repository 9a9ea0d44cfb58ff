// Theme, label and accent settings, the light-or-dark decision, the desktop appearance cache
// and the embedded fonts.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include "look/ChipStyle.h"
#include "look/Fonts.h"
#include "look/Look.h"
#include "model/Appearance.h"
#include "services/SettingsStore.h"

namespace {

// Restores the real sources after each test.
class LookTest : public ::testing::Test {
  protected:
    void TearDown() override {
        Look::readSettingsFrom(nullptr);
        Look::setSystemAppearance({});
    }
};

template <class E> void expectRoundTrip(std::initializer_list<std::string_view> names, E fallback) {
    const auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), names.size());
    size_t i = 0;
    for (std::string_view text : names) {
        EXPECT_EQ(name(cases[i]), text);
        EXPECT_EQ(parse<E>(text), cases[i]) << text;
        ++i;
    }
    EXPECT_EQ(parseOrDefault<E>(std::nullopt), fallback);
}

TEST_F(LookTest, EnumerationsKeepTheirOrderAndStoredTexts) {
    expectRoundTrip<BarTheme>({"dark", "light", "system"}, BarTheme::dark);
    expectRoundTrip<ButtonLabels>({"icons", "text", "both"}, ButtonLabels::icons);
    expectRoundTrip<AccentChoice>({"blue", "purple", "pink", "orange", "green"}, AccentChoice::blue);
}

TEST_F(LookTest, ParsingIsExactAndCaseSensitive) {
    for (std::string_view text : {"Light", "System", "DARK", " dark", "dark ", "", "red"}) {
        EXPECT_FALSE(parse<BarTheme>(text)) << text;
        EXPECT_EQ(parseOrDefault<BarTheme>(text), BarTheme::dark) << text;
    }
    EXPECT_FALSE(parse<ButtonLabels>("Icons"));
    EXPECT_EQ(parseOrDefault<ButtonLabels>("Both"), ButtonLabels::icons);
    EXPECT_EQ(parseOrDefault<AccentChoice>("red"), AccentChoice::blue);
    EXPECT_EQ(parseOrDefault<AccentChoice>("Green"), AccentChoice::blue);
}

TEST_F(LookTest, AccentColoursAreTheirSrgbValues) {
    struct Case {
        AccentChoice accent;
        double r, g, b;
    };
    const Case cases[] = {{AccentChoice::blue, 0.36, 0.6, 1.0},
                          {AccentChoice::purple, 0.62, 0.45, 1.0},
                          {AccentChoice::pink, 1.0, 0.36, 0.55},
                          {AccentChoice::orange, 1.0, 0.55, 0.25},
                          {AccentChoice::green, 0.25, 0.8, 0.45}};
    for (const Case& c : cases) {
        const QColor colour = color(c.accent);
        SCOPED_TRACE(std::string(name(c.accent)));
        EXPECT_NEAR(colour.redF(), c.r, 1e-4);
        EXPECT_NEAR(colour.greenF(), c.g, 1e-4);
        EXPECT_NEAR(colour.blueF(), c.b, 1e-4);
        EXPECT_EQ(colour.alpha(), 255);
    }
    EXPECT_NEAR(Look::ai().redF(), 0.6, 1e-4);
    EXPECT_NEAR(Look::ai().greenF(), 0.5, 1e-4);
    EXPECT_NEAR(Look::ai().blueF(), 1.0, 1e-4);
}

TEST_F(LookTest, LightOrDarkFromTheStoredTheme) {
    const Look::SystemAppearance light = [] { return std::optional<bool>(true); };
    const Look::SystemAppearance dark = [] { return std::optional<bool>(false); };
    const Look::SystemAppearance silent = [] { return std::optional<bool>(); };
    struct Case {
        const char* name;
        std::optional<QString> stored;
        Look::SystemAppearance system;
        bool light;
    };
    const Case cases[] = {
        {"nothing stored is dark", std::nullopt, light, false},
        {"light", "light", dark, true},
        {"dark", "dark", light, false},
        {"capitalised Light is dark", "Light", light, false},
        {"capitalised System is dark", "System", light, false},
        {"unknown text is dark", "sepia", light, false},
        {"system follows a light desktop", "system", light, true},
        {"system follows a dark desktop", "system", dark, false},
        {"system without a preference is dark", "system", silent, false},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SettingsStore store(folder.path());
    Look::readSettingsFrom(&store);
    for (const Case& c : cases) {
        if (c.stored)
            ASSERT_TRUE(store.setText("barTheme", *c.stored));
        else
            ASSERT_TRUE(store.remove("barTheme"));
        Look::setSystemAppearance(c.system);
        EXPECT_EQ(Look::isLight(), c.light) << c.name;
    }
}

TEST_F(LookTest, EveryCallReadsTheSettingsAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SettingsStore store(folder.path());
    Look::readSettingsFrom(&store);
    bool desktopLight = true;
    Look::setSystemAppearance([&desktopLight] { return std::optional<bool>(desktopLight); });

    EXPECT_FALSE(Look::isLight());
    EXPECT_EQ(Look::accent(), color(AccentChoice::blue));
    ASSERT_TRUE(store.setText("barTheme", "light"));
    ASSERT_TRUE(store.setText("accent", "green"));
    EXPECT_TRUE(Look::isLight());
    EXPECT_EQ(Look::accent(), color(AccentChoice::green));
    ASSERT_TRUE(store.setText("barTheme", "system"));
    EXPECT_TRUE(Look::isLight());
    desktopLight = false;
    EXPECT_FALSE(Look::isLight());
    ASSERT_TRUE(store.setText("accent", "red"));
    EXPECT_EQ(Look::accent(), color(AccentChoice::blue));
}

TEST_F(LookTest, ReadsThroughTheSettingsStore) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SettingsStore store(folder.path());
    Look::readSettingsFrom(&store);
    EXPECT_FALSE(Look::isLight());
    ASSERT_TRUE(store.setText("barTheme", "light"));
    ASSERT_TRUE(store.setText("accent", "pink"));
    EXPECT_TRUE(Look::isLight());
    EXPECT_EQ(Look::accent(), color(AccentChoice::pink));
    // A value of another type is no text: the defaults apply.
    ASSERT_TRUE(store.setBool("barTheme", true));
    EXPECT_FALSE(Look::isLight());
}

TEST_F(LookTest, DesktopColorSchemeValues) {
    EXPECT_EQ(Look::DesktopAppearance::fromColorScheme(0), std::nullopt);
    EXPECT_EQ(Look::DesktopAppearance::fromColorScheme(1), false);
    EXPECT_EQ(Look::DesktopAppearance::fromColorScheme(2), true);
    EXPECT_EQ(Look::DesktopAppearance::fromColorScheme(3), std::nullopt);
}

TEST_F(LookTest, PortalRepliesAreUnwrapped) {
    const QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/",
                                                             "org.freedesktop.portal.Settings", "Read");
    QDBusMessage nested = call.createReply(
        QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(uint(2)))))));
    EXPECT_EQ(Look::DesktopAppearance::colorSchemeFromReply(nested), 2u);
    QDBusMessage flat = call.createReply(QVariant::fromValue(QDBusVariant(QVariant(uint(1)))));
    EXPECT_EQ(Look::DesktopAppearance::colorSchemeFromReply(flat), 1u);
    QDBusMessage text = call.createReply(QVariant::fromValue(QDBusVariant(QVariant(QStringLiteral("dark")))));
    EXPECT_EQ(Look::DesktopAppearance::colorSchemeFromReply(text), std::nullopt);
    EXPECT_EQ(Look::DesktopAppearance::colorSchemeFromReply(
                  call.createErrorReply(QDBusError::ServiceUnknown, "no portal")),
              std::nullopt);
}

// Answers Read on its own thread, so that the blocking query of the main thread gets a reply.
class FakePortal : public QDBusVirtualObject {
  public:
    std::atomic<uint> scheme = 2;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Read") || message.arguments().size() != 2 ||
            message.arguments()[0].toString() != QLatin1String("org.freedesktop.appearance") ||
            message.arguments()[1].toString() != QLatin1String("color-scheme"))
            return false;
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme.load())))))));
        return true;
    }
};

TEST_F(LookTest, PortalIsAskedOverTheSessionBus) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "look-fake-portal");
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    if (!bus.registerService(service)) GTEST_SKIP() << "a settings portal runs on this bus";
    QThread thread;
    FakePortal portal;
    portal.moveToThread(&thread);
    thread.start();
    EXPECT_TRUE(bus.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    EXPECT_EQ(Look::DesktopAppearance::readPortal(2000), 2u);
    portal.scheme = 1;
    EXPECT_EQ(Look::DesktopAppearance::readPortal(2000), 1u);
    bus.unregisterObject("/org/freedesktop/portal/desktop");
    bus.unregisterService(service);
    EXPECT_EQ(Look::DesktopAppearance::readPortal(2000), std::nullopt);
    thread.quit();
    thread.wait();
    QDBusConnection::disconnectFromBus("look-fake-portal");
}

TEST_F(LookTest, DesktopAppearanceIsCachedBriefly) {
    int64_t now = 0;
    int asked = 0;
    std::optional<uint32_t> answer = 2;
    Look::DesktopAppearance appearance(
        [&] {
            ++asked;
            return answer;
        },
        [&] { return now; });

    EXPECT_EQ(appearance.prefersLight(), true);
    now = Look::DesktopAppearance::kAnswerMs - 1;
    answer = 1;
    EXPECT_EQ(appearance.prefersLight(), true);
    EXPECT_EQ(asked, 1);
    now = Look::DesktopAppearance::kAnswerMs;
    EXPECT_EQ(appearance.prefersLight(), false);
    EXPECT_EQ(asked, 2);

    // A portal that does not answer is not asked again at every draw.
    answer.reset();
    now += Look::DesktopAppearance::kAnswerMs;
    EXPECT_EQ(appearance.prefersLight(), std::nullopt);
    now += Look::DesktopAppearance::kFailureMs - 1;
    EXPECT_EQ(appearance.prefersLight(), std::nullopt);
    EXPECT_EQ(asked, 3);
    answer = 2;
    now += 1;
    EXPECT_EQ(appearance.prefersLight(), true);
    EXPECT_EQ(asked, 4);
}

TEST_F(LookTest, EmbeddedFontsLoadAndResolve) {
    ASSERT_TRUE(Fonts::load());
    EXPECT_EQ(QFontInfo(Look::font()).family(), "DejaVu Sans Mono");
    EXPECT_TRUE(QFontInfo(Look::font()).fixedPitch());
    EXPECT_EQ(QFontInfo(Look::small()).family(), "DejaVu Sans Mono");
    EXPECT_EQ(QFontInfo(Fonts::make(12, QFont::Medium)).family(), "Inter");
    EXPECT_EQ(QFontInfo(Fonts::make(13, QFont::Bold)).weight(), QFont::Bold);
    EXPECT_EQ(QFontInfo(Fonts::make(11, QFont::DemiBold)).weight(), QFont::DemiBold);
}

TEST_F(LookTest, OnePointIsOnePixel) {
    // The fonts keep their fractional sizes; Qt's fontconfig database rasterises text at the
    // nearest whole pixel size.
    EXPECT_DOUBLE_EQ(Fonts::points(Look::font()), 11.5);
    EXPECT_DOUBLE_EQ(Fonts::points(Look::small()), 10.5);
    for (int points : {9, 12, 20}) {
        const QFont font = Fonts::make(points, QFont::Normal, Fonts::Design::monospaced);
        EXPECT_EQ(QFontInfo(font).pixelSize(), points);
        // DejaVu Sans Mono advances 0.602 em per character.
        EXPECT_NEAR(QFontMetricsF(font).horizontalAdvance(QString(100, QLatin1Char('m'))),
                    100 * 0.602 * points, 0.5 * points);
    }
}

TEST_F(LookTest, ChipColoursByStylePressAndTheme) {
    enum Source { base, ai, accent };
    struct Case {
        const char* name;
        Chip::Style style;
        bool pressed;
        bool light;
        Source source;
        double fill;
        double stroke;
    };
    const Case cases[] = {
        {"plain dark", Chip::Style::plain(false), false, false, base, 0.05, 0.12},
        {"plain light", Chip::Style::plain(false), false, true, base, 0.04, 0.14},
        {"plain dark pressed", Chip::Style::plain(false), true, false, base, 0.14, 0.12},
        {"plain light pressed", Chip::Style::plain(false), true, true, base, 0.10, 0.14},
        {"plain open looks pressed (dark)", Chip::Style::plain(true), false, false, base, 0.14, 0.12},
        {"plain open looks pressed (light)", Chip::Style::plain(true), false, true, base, 0.10, 0.14},
        {"ai", Chip::Style::ai(false), false, true, ai, 0.16, 0.9},
        {"ai pressed", Chip::Style::ai(false), true, false, ai, 0.32, 0.9},
        {"ai open", Chip::Style::ai(true), false, false, ai, 0.32, 0.9},
        {"smart", Chip::Style::smart(), false, false, accent, 0.16, 0.85},
        {"smart pressed", Chip::Style::smart(), true, true, accent, 0.35, 0.85},
        {"ai item", Chip::Style::aiItem(), false, false, ai, 0.1, 0.5},
        {"ai item pressed", Chip::Style::aiItem(), true, true, ai, 0.3, 0.5},
    };
    const QColor green = color(AccentChoice::green);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChipColors colours = ChipStyle::colors(c.style, c.pressed, c.light, green);
        const QColor expected = c.source == base ? (c.light ? QColor(Qt::black) : QColor(Qt::white))
                                : c.source == ai ? Look::ai()
                                                 : green;
        EXPECT_EQ(colours.fill.rgb(), expected.rgb());
        EXPECT_EQ(colours.stroke.rgb(), expected.rgb());
        EXPECT_NEAR(colours.fill.alphaF(), c.fill, 0.003);
        EXPECT_NEAR(colours.stroke.alphaF(), c.stroke, 0.003);
        // Text is the base colour for every style.
        EXPECT_EQ(colours.text, c.light ? QColor(Qt::black) : QColor(Qt::white));
    }
}

TEST_F(LookTest, ContinuousCornersEaseIntoTheEdges) {
    const QRectF rect(10, 20, 100, 40);
    const double r = 8;
    const QPainterPath path = Look::continuousRect(rect, r);
    EXPECT_NEAR(path.boundingRect().left(), rect.left(), 1e-9);
    EXPECT_NEAR(path.boundingRect().bottom(), rect.bottom(), 1e-9);
    EXPECT_TRUE(path.contains(rect.center()));
    // On the diagonal the corner lies 0.30 r in from the rectangle's corner (a circular
    // corner would lie 0.29 r in).
    EXPECT_FALSE(path.contains(rect.topLeft() + QPointF(0.28 * r, 0.28 * r)));
    EXPECT_TRUE(path.contains(rect.bottomRight() - QPointF(0.32 * r, 0.32 * r)));
    // A rectangle too small for the corners gets smaller ones, never a shape beyond it.
    const QRectF tiny(0, 0, 12, 12);
    EXPECT_TRUE(tiny.contains(Look::continuousRect(tiny, 8).boundingRect()));
    EXPECT_TRUE(Look::continuousRect(tiny, 8).contains(QPointF(6, 0.5)));
}

} // namespace
