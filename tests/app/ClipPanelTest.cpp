// The clipboard panel on the offscreen platform with the real model: its hints, the search
// field and its keys, clip rows with line breaks, images good and bad, and plain text.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QLabel>
#include <QThreadPool>

#include <array>

#include "ModelFakes.h"
#include "TestSupport.h"
#include "bar/AskField.h"
#include "bar/ClipPanel.h"
#include "bar/RowParts.h"
#include "features/ClipCapture.h"
#include "look/Look.h"

namespace {

Clip clip(std::optional<QString> text, bool pinned = false, std::optional<QByteArray> image = std::nullopt) {
    return Clip{QString::fromStdString(Records::newUuid()), std::move(text), std::move(image), pinned,
                Instants::fromUnixSeconds(1'780'000'000)};
}

uint32_t crc32(const char* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint8_t(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims 60000 × 60000 pixels (about 14 GB decoded).
QByteArray hugeClaim() {
    QByteArray data = pngOf(4, 4);
    auto put = [&data](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char(value >> (24 - 8 * i));
    };
    put(16, 60000); // IHDR width
    put(20, 60000); // IHDR height
    put(29, crc32(data.constData() + 12, 17));
    return data;
}

// What a user's key presses deliver to the field.
void key(QWidget* to, int code, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &release);
}

void type(QWidget* to, const QString& text) {
    for (const QChar c : text)
        key(to, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : 0, QString(c));
}

struct Panel {
    ModelRig rig;
    TestApp m = rig.make();
    ClipPanel panel{{*m, m.bar(), m.clipboardHistory()}, nullptr};

    Panel() {
        Look::readSettingsFrom(&rig.store);
        m.bar().show(QStringLiteral("plain words to read"), {100, 100});
        m.bar().toggle(BarState::Sub::clips);
        panel.show();
    }
    ~Panel() { Look::readSettingsFrom(nullptr); }
    void draw() { panel.draw(*m.bar().state()); }
    // Draws once the search's answer, found off the main thread, is in.
    void drawAnswer() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m.clipboardHistory().answered(); }, 20000));
        draw();
    }
    std::vector<QString> texts() const {
        std::vector<QString> out;
        for (ClipRow* row : panel.rows())
            out.push_back(row->text()->isHidden() ? QStringLiteral("[image]") : row->text()->text());
        return out;
    }
    std::optional<QString> note() const { return m.bar().state() ? m.bar().state()->note : std::nullopt; }
    // Pasting goes through the clipboard history: until it is built it says so in the
    // note; once built, the clip's text reaches the pasteboard.
    void expectPasted(const QString& text) {
        const QString pending = QStringLiteral("Pasting a clip is not built yet.");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return note() == pending || !rig.pasteboard.writes.empty(); }, 20000));
        if (!rig.pasteboard.writes.empty()) {
            EXPECT_EQ(rig.pasteboard.writes.front().front().data(QStringLiteral("text/plain")),
                      text.toUtf8());
        }
    }
};

} // namespace

TEST(ClipPanel, TheHintSaysWhetherNothingWasCopiedOrNothingMatches) {
    Panel p;
    p.draw();
    EXPECT_FALSE(p.panel.hint()->isHidden());
    EXPECT_EQ(p.panel.hint()->text(), QStringLiteral("Nothing copied yet. Copies show up here."));
    EXPECT_TRUE(p.panel.rows().empty());
    EXPECT_EQ(p.panel.search()->placeholderText(), QStringLiteral("Search the clipboard…"));

    p.m->setClips({clip(QStringLiteral("apple pie")), clip(QStringLiteral("banana")),
                   clip(QStringLiteral("pinned apple"), true)});
    p.draw();
    EXPECT_TRUE(p.panel.hint()->isHidden());
    EXPECT_EQ(p.texts(), (std::vector<QString>{"pinned apple", "apple pie", "banana"}));

    // Typing searches and redraws; the field keeps what was typed and where.
    type(p.panel.search(), QStringLiteral("zz"));
    EXPECT_EQ(p.m.clipboardHistory().clipSearch(), QStringLiteral("zz"));
    p.drawAnswer();
    EXPECT_FALSE(p.panel.hint()->isHidden());
    EXPECT_EQ(p.panel.hint()->text(), QStringLiteral("No match."));
    EXPECT_TRUE(p.panel.rows().empty());
    EXPECT_EQ(p.panel.hint()->textFormat(), Qt::PlainText);

    // Return with nothing listed pastes nothing.
    key(p.panel.search(), Qt::Key_Return);
    EXPECT_EQ(p.note(), std::nullopt);

    key(p.panel.search(), Qt::Key_Backspace);
    key(p.panel.search(), Qt::Key_Backspace);
    type(p.panel.search(), QStringLiteral("APP"));
    p.drawAnswer();
    EXPECT_EQ(p.panel.search()->text(), QStringLiteral("APP"));
    EXPECT_EQ(p.panel.search()->cursorPosition(), 3);
    EXPECT_EQ(p.texts(), (std::vector<QString>{"pinned apple", "apple pie"}));
}

// The first keys over thirty clips near the size cap and many pinned ones (pins are not
// pruned): the search runs off the main thread, the rows shown stay until the answer to the
// newest search is in, and then show it.
TEST(ClipPanel, TheFirstKeyOverLargeClipsStallsNothingAndItsAnswerIsShown) {
    Panel p;
    // Capitals of several scripts, each folded by ICU's slow path.
    const QString words = QStringLiteral("ΣΤΡΑΣΣΕ STRASSE Straße ДОМ ǅ ");
    const QString large = words.repeated((15 << 20) / int(words.size()));
    // As large as the pins may be and still all fit in the settings file.
    const QString pinned = words.repeated((24 << 10) / int(words.size()));
    std::vector<Clip> clips;
    for (int i = 0; i < 200; ++i)
        clips.push_back(i < 30 ? clip(i == 7 ? QStringLiteral("needle ") + large : large)
                               : clip(pinned, true));
    p.m->setClips(clips);
    p.draw();
    ASSERT_EQ(p.panel.rows().size(), 9u);
    const qint64 stall = longestStall([&] {
        // Two keys before any answer: the first one's answer is not shown, the newest is.
        type(p.panel.search(), QStringLiteral("ne"));
        p.draw();
        EXPECT_FALSE(p.m.clipboardHistory().answered());
        EXPECT_EQ(p.panel.rows().size(), 9u) << "the rows listed before stay meanwhile";
        p.drawAnswer();
    });
    std::printf("longest main-thread stall: %lld ms\n", static_cast<long long>(stall));
    EXPECT_LT(stall, 100 * kStallScale);
    ASSERT_EQ(p.panel.rows().size(), 1u);
    EXPECT_EQ(p.panel.rows().front()->clip().id, clips[7].id);
}

TEST(ClipPanel, ReturnPastesTheFirstShownClipAndEscapeHidesTheBar) {
    Panel p;
    p.m->setClips({clip(QStringLiteral("second")), clip(QStringLiteral("first, pinned"), true)});
    p.draw();
    key(p.panel.search(), Qt::Key_Return);
    p.expectPasted(QStringLiteral("first, pinned"));

    Panel q;
    q.draw();
    key(q.panel.search(), Qt::Key_Escape);
    EXPECT_FALSE(q.m.bar().state());
}

TEST(ClipPanel, ClipRowsShowEveryLineBreakAsOneMark) {
    struct Case {
        const char* name;
        QString text, shown;
    };
    const std::vector<Case> cases = {
        {"line feed", "first\nsecond", "first ⏎ second"},
        {"CR LF is one break", "first\r\nsecond", "first ⏎ second"},
        {"lone CR", "first\rsecond", "first ⏎ second"},
        {"two line feeds", "a\n\nb", "a ⏎  ⏎ b"},
        {"LF CR is two", "a\n\rb", "a ⏎  ⏎ b"},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), "a ⏎ b ⏎ c"},
        {"next line, vertical tab, form feed", QStringLiteral("a\u0085b\vc\fd"), "a ⏎ b ⏎ c ⏎ d"},
        {"trailing break", "end\r\n", "end ⏎ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowParts::oneLine(c.text), c.shown);
    }
    Panel p;
    p.m->setClips({clip(QStringLiteral("first\r\nsecond"))});
    p.draw();
    EXPECT_EQ(p.texts(), (std::vector<QString>{"first ⏎ second"}));
}

TEST(ClipPanel, AnImageThatDoesNotReadShowsAsTextAndAGoodOneAsAThumbnailDecodedOnce) {
    Panel p;
    const QByteArray good = pngOf(300, 100);
    const QByteArray cut = good.left(good.size() / 2);
    p.m->setClips({clip(std::nullopt, false, good),
                   clip(QStringLiteral("with text"), false, QByteArray("not a png")),
                   clip(std::nullopt, false, QByteArray("\x89PNG\r\n\x1a\n garbage")),
                   clip(std::nullopt, false, hugeClaim()), clip(std::nullopt, false, cut)});
    p.draw();
    // Until its image is decoded a row shows the clip's text, or "Image".
    EXPECT_EQ(p.texts(), (std::vector<QString>{"Image", "with text", "Image", "Image", "Image"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.panel.decoding(); }, 20000));
    EXPECT_EQ(p.texts(), (std::vector<QString>{"[image]", "with text", "Image", "Image", "Image"}));
    ClipThumbnail* thumbnail = p.panel.rows().front()->thumbnail();
    EXPECT_FALSE(thumbnail->isHidden());
    EXPECT_EQ(thumbnail->image().deviceIndependentSize().toSize(), QSize(120, 40));
    EXPECT_EQ(thumbnail->accessibleName(), QStringLiteral("Image"));
    const qint64 key = thumbnail->image().cacheKey();
    p.draw();
    EXPECT_EQ(p.panel.rows().front()->thumbnail()->image().cacheKey(), key);

    // A panel that goes while its thumbnails are decoded is not called back.
    {
        Panel gone;
        gone.m->setClips({clip(std::nullopt, false, pngOf(2000, 2000))});
        gone.draw();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    EXPECT_TRUE(ClipPanel::thumbnail(hugeClaim(), 1).isNull());
    const QImage tall = ClipPanel::thumbnail(pngOf(10, 100), 2);
    EXPECT_EQ(tall.deviceIndependentSize().toSize(), QSize(4, 40));
    EXPECT_EQ(tall.size(), QSize(8, 80));
}

TEST(ClipPanel, ClipTextIsPlainAndCutToItsWidthAndEveryControlIsNamedAndPressable) {
    Panel p;
    QString huge = QStringLiteral("<img src=\"/etc/hosts\"> ");
    for (int i = 0; i < 100000; ++i)
        huge += QChar(u'a' + i % 26);
    p.m->setClips({clip(QStringLiteral("<b>bold</b> &amp;")), clip(huge, true)});
    p.draw();
    const std::vector<ClipRow*> rows = p.panel.rows();
    ASSERT_EQ(rows.size(), 2u);
    ClipRow* pinned = rows[0];
    ClipRow* plain = rows[1];
    EXPECT_EQ(plain->text()->text(), QStringLiteral("<b>bold</b> &amp;"));
    EXPECT_EQ(plain->text()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(pinned->text()->text().startsWith(QStringLiteral("<img src=")));
    EXPECT_TRUE(pinned->text()->text().endsWith(u'…'));
    EXPECT_LE(pinned->text()->sizeHint().width(), int(ClipRow::kContentWidth));

    EXPECT_EQ(pinned->pin()->symbol(), QStringLiteral("pin.fill"));
    EXPECT_EQ(pinned->pin()->accessibleName(), QStringLiteral("Unpin"));
    EXPECT_EQ(pinned->pin()->toolTip(), QStringLiteral("Unpin"));
    EXPECT_EQ(plain->pin()->symbol(), QStringLiteral("pin"));
    EXPECT_EQ(plain->pin()->accessibleName(), QStringLiteral("Pin"));
    EXPECT_EQ(plain->pin()->toolTip(), QStringLiteral("Pin: keep it at the top, also after a restart"));
    EXPECT_EQ(plain->paste()->title(), QStringLiteral("Paste"));
    EXPECT_EQ(plain->paste()->style(), Chip::Style::smart());
    for (ClipRow* row : rows)
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
            EXPECT_FALSE(button->accessibleName().isEmpty());
            EXPECT_FALSE(Qt::mightBeRichText(button->toolTip()));
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(a && a->actionInterface());
            EXPECT_TRUE(
                a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
    EXPECT_FALSE(p.panel.search()->accessibleName().isEmpty());

    plain->paste()->click();
    p.expectPasted(QStringLiteral("<b>bold</b> &amp;"));

    Panel q;
    const Clip unpinned = clip(QStringLiteral("keep me"));
    q.m->setClips({unpinned});
    q.draw();
    q.panel.rows().front()->pin()->click();
    EXPECT_TRUE(q.note() == QStringLiteral("Pinning a clip is not built yet.") ||
                q.m->clips().front().pinned);
}

// The clipboard panel's commands: opened on a bar and closed, its search emptied; pinning a
// clip that is gone; a picture pasted once the bar is gone.
TEST(ClipboardHistory, ThePanelOpensAndClosesAndPinsAndPastesPictures) {
    ModelRig rig;
    TestApp m = rig.make();
    m.bar().actions().showClipboard();
    EXPECT_FALSE(m.bar().state()) << "no bar: nothing";

    m.bar().show(QStringLiteral("some words"), {100, 100});
    m.bar().showResults({}, QStringLiteral("a note"));
    m.clipboardHistory().setClipSearch(QStringLiteral("old"));
    m.bar().actions().showClipboard();
    ASSERT_TRUE(m.bar().state());
    EXPECT_EQ(m.bar().state()->open, BarState::Sub::clips);
    EXPECT_FALSE(m.bar().state()->note);
    EXPECT_TRUE(m.clipboardHistory().clipSearch().isEmpty());
    m.bar().actions().showClipboard();
    EXPECT_EQ(m.bar().state()->open, BarState::Sub::none);

    // Pinning a clip that is gone changes nothing.
    m.clipboardHistory().togglePin(clip(QStringLiteral("gone")));
    EXPECT_TRUE(m->clips().empty());

    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::green);
    const QByteArray png = *ClipCapture::png(small, 1200);
    m->setSounds(true);
    Clip picture;
    picture.id = QString::fromStdString(Records::newUuid());
    picture.image = png;
    ClipPanel::paste(m.bar(), m.clipboardHistory(), picture);
    EXPECT_FALSE(m.bar().state()) << "the bar goes first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.sounds.played.empty(); }, 20000));
    ASSERT_FALSE(rig.pasteboard.writes.empty());
    const PasteItem& pasted = rig.pasteboard.writes.front().front();
    EXPECT_EQ(pasted.data("image/png"), png);
    EXPECT_TRUE(pasted.data(Clipboard::transient));
}
