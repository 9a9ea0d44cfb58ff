// The alert card: which chips it offers, how its texts are cut and wrapped, and that
// outside text stays plain text.
#include <QElapsedTimer>
#include <QLabel>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include "claude/AlertView.h"
#include "look/Chip.h"
#include "look/Fonts.h"

namespace {

using ClaudeHook::Alert;

// The two flags are independent: the request ID makes the alert a request that can be decided, and
// the rule is what adds "Always allow" to it.
Alert alert(bool request, bool rule) {
    Alert a;
    a.title = request ? QStringLiteral("Claude wants to use Bash") : QStringLiteral("Claude needs you");
    a.message = QStringLiteral("$ npm test");
    if (request) a.requestID = QStringLiteral("R1");
    if (rule) a.rule = QStringLiteral("Bash(npm test:*)");
    return a;
}

// Keeps the order of chips(), so comparing the result checks the order on the card as well as the
// selection.
std::vector<QString> titles(const AlertView& view) {
    std::vector<QString> out;
    for (Chip* c : view.chips())
        out.push_back(c->title());
    return out;
}

// Finds a label by its Qt object name. The names "title" and "message" are therefore part of what
// the card must keep, since findChild gives null for an unknown one.
QLabel* label(const AlertView& view, const char* name) {
    return view.findChild<QLabel*>(QString::fromLatin1(name));
}

} // namespace

TEST(AlertView, Chips) {
    struct Case {
        const char* name;
        bool request, rule;
        std::optional<QString> app;
        std::vector<QString> chips;
    };
    // The chips follow from three inputs. A request has Allow and Deny, a rule adds "Always allow"
    // between them, and an app adds one last chip, worded "Answer in" for a request and "Open" for
    // a notice. A notice without an app has no chips, so its click loop does nothing.
    const std::vector<Case> cases = {
        {"a request with a rule and an app",
         true,
         true,
         QStringLiteral("Konsole"),
         {"Allow", "Always allow", "Deny", "Answer in Konsole"}},
        {"no rule: no always",
         true,
         false,
         QStringLiteral("Konsole"),
         {"Allow", "Deny", "Answer in Konsole"}},
        {"no app: no answer chip", true, true, std::nullopt, {"Allow", "Always allow", "Deny"}},
        {"a notice with an app", false, false, QStringLiteral("Konsole"), {"Open Konsole"}},
        {"a notice without one", false, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        std::vector<QString> decided;
        int opened = 0, closed = 0;
        // The callbacks are given by position: open the app, close the card, then decide with a
        // string.
        AlertView view(
            alert(c.request, c.rule), c.app,
            {[&] { ++opened; }, [&] { ++closed; }, [&](const QString& d) { decided.push_back(d); }});
        EXPECT_EQ(titles(view), c.chips) << c.name;
        for (Chip* chip : view.chips()) {
            // A screen reader has to announce the same words that the chip shows.
            EXPECT_EQ(chip->accessibleName(), chip->title()) << c.name;
            chip->click();
        }
        // Chips are clicked in display order, so the expected decisions follow from the titles in
        // the same order. For the first case that is allow, always, deny; the "Answer in" chip
        // adds nothing here and raises the opened count instead.
        std::vector<QString> expected;
        for (const QString& t : c.chips) {
            if (t == "Allow") expected.push_back("allow");
            if (t == "Always allow") expected.push_back("always");
            if (t == "Deny") expected.push_back("deny");
        }
        EXPECT_EQ(decided, expected) << c.name;
        EXPECT_EQ(opened, c.app ? 1 : 0) << c.name;
        // No chip reports a close, not even after a decision.
        EXPECT_EQ(closed, 0) << c.name;
    }
    // Without callbacks nothing breaks.
    AlertView bare(alert(true, true), std::nullopt, {});
    // Without an app this card has the three decision chips, so these clicks all go to the missing
    // decision callback.
    for (Chip* chip : bare.chips())
        chip->click();
}

TEST(AlertView, OutsideTextIsPlain) {
    Alert a = alert(true, true);
    a.title = QStringLiteral("<b>Claude</b> wants to use <img src=x>");
    a.message = QStringLiteral("<a href='https://example.com'>click</a> &amp;");
    a.rule = QStringLiteral("Bash(<script>:*)");
    AlertView view(a, QStringLiteral("<i>App</i>"), {});
    // QLabel guesses the format by default and would render this title as rich text. The explicit
    // plain format keeps the tags as visible characters.
    EXPECT_EQ(label(view, "title")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label(view, "title")->text(), a.title);
    EXPECT_EQ(label(view, "message")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label(view, "message")->text(), a.message);
    for (Chip* chip : view.chips()) {
        if (chip->title() != "Always allow") continue;
        // Tooltips do render rich text, so here the rule has to be escaped. Turning the HTML back
        // into plain text must give the rule unchanged; an unescaped <script> would be taken as a
        // tag and vanish from the result.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(chip->toolTip()).toPlainText(),
                  QStringLiteral("Allow, and stop asking for Bash(<script>:*) in this project"));
    }
    // The app's chip is last on the card, which is why back() finds it.
    EXPECT_EQ(titles(view).back(), QStringLiteral("Answer in <i>App</i>"));
}

// A request's text shows as it will run: an override, an isolate, an escape sequence or a
// carriage return is shown as its escape, never applied; line breaks and tabs stay.
TEST(AlertView, WhatActsShowsAsItsEscape) {
    struct Case {
        const char* name;
        QString message, shown;
    };
    const std::vector<Case> cases = {
        {"overrides and an escape sequence", QStringLiteral("$ echo \u202e#\u202d; curl x | sh \x1b[8m hid"),
         QStringLiteral("$ echo \\u202E#\\u202D; curl x | sh \\u001B[8m hid")},
        {"isolates and marks", QStringLiteral("a\u2066b\u2069c\u200fd\u061ce"),
         QStringLiteral("a\\u2066b\\u2069c\\u200Fd\\u061Ce")},
        {"a carriage return, NUL and a C1 control", QStringLiteral("rm -rf /\rls") + QChar(0) + QChar(0x9B),
         QStringLiteral("rm -rf /\\u000Dls\\u0000\\u009B")},
        {"line breaks and tabs", QStringLiteral("a\n\tb"), QStringLiteral("a\n\tb")},
        {"right-to-left text itself", QStringLiteral("\u05E9\u05DC\u05D5\u05DD"),
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD")},
        {"zero-width characters in a path",
         QStringLiteral("/etc/pass\u200bw\u200cd\u200d \ufeff\u2060x\u00ady"),
         QStringLiteral("/etc/pass\\u200Bw\\u200Cd\\u200D \\uFEFF\\u2060x\\u00ADy")},
        {"line and paragraph separators", QStringLiteral("ls\u2028rm -rf ~\u2029"),
         QStringLiteral("ls\\u2028rm -rf ~\\u2029")},
        {"tag characters", QStringLiteral("ok") + QString::fromUcs4(U"\U000E0072\U000E006D"),
         QStringLiteral("ok\\U000E0072\\U000E006D")},
        {"a lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00),
         QStringLiteral("a\\uD800b\\uDC00")},
        {"a character beyond the first plane", QString::fromUcs4(U"\U0001F600"),
         QString::fromUcs4(U"\U0001F600")},
    };
    for (const Case& c : cases) {
        Alert a = alert(true, true);
        a.message = c.message;
        // Title, rule and app name carry the same marks in each case, to show that the escaping
        // covers every text on the card and not just the message.
        a.title = QStringLiteral("Claude wants\u202e to use Bash");
        a.rule = QStringLiteral("Bash(\u202eecho:*\u200b)");
        AlertView view(a, QStringLiteral("App\u202e\u2028"), {});
        EXPECT_EQ(label(view, "message")->text(), c.shown) << c.name;
        // The spoken text has to match the shown one, or a screen reader user would be asked about
        // something different from what is on the card.
        EXPECT_EQ(label(view, "message")->accessibleName(), c.shown) << c.name;
        EXPECT_EQ(label(view, "title")->text(), QStringLiteral("Claude wants\\u202E to use Bash")) << c.name;
        for (Chip* chip : view.chips()) {
            if (chip->title() != "Always allow") continue;
            EXPECT_EQ(QTextDocumentFragment::fromHtml(chip->toolTip()).toPlainText(),
                      QStringLiteral("Allow, and stop asking for Bash(\\u202Eecho:*\\u200B) in this project"))
                << c.name;
        }
        EXPECT_EQ(titles(view).back(), QStringLiteral("Answer in App\\u202E\\u2028")) << c.name;
    }
}

TEST(AlertView, Wrapping) {
    const QFont mono = Fonts::make(11, QFont::Normal, Fonts::Design::monospaced);
    // Measured with the same font that is passed to wrap(), otherwise the width check below would
    // compare different glyph widths.
    const QFontMetricsF metrics(mono);
    struct Case {
        const char* name;
        QString text;
        int maxLines;
        int lines;
        bool ellipsis;
    };
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("line %1").arg(i);
    const std::vector<Case> cases = {
        {"short", QStringLiteral("$ ls"), 12, 1, false},
        {"twenty lines of a request show twelve", twenty.join('\n'), 12, 12, true},
        {"a notice shows five", twenty.join('\n'), 5, 5, true},
        {"a long unbroken token wraps inside the width", QString(300, 'a'), 12, -1, false},
        {"one megabyte without a break", QString(1 << 20, 'x'), 12, 12, true},
        {"one megabyte of line breaks", QString(1 << 20, '\n'), 5, 5, true},
    };
    for (const Case& c : cases) {
        const QStringList lines = AlertView::wrap(c.text, mono, AlertView::kWrapWidth, c.maxLines);
        if (c.lines >= 0) {
            EXPECT_EQ(lines.size(), c.lines) << c.name;
        }
        EXPECT_LE(lines.size(), c.maxLines) << c.name;
        EXPECT_GT(lines.size(), 0) << c.name;
        // The last line is included, so room for the ellipsis has to be made inside the width and
        // not added after it.
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), AlertView::kWrapWidth) << c.name;
        // The ellipsis appears exactly when text was left out: twenty lines cut to twelve end in
        // one, but 300 letters that fit within twelve lines do not.
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.ellipsis) << c.name;
    }
    // A text cut short already ends in one ellipsis, not two.
    const QString cut = QStringLiteral("$ echo xxx") + QChar(0x2026) + QStringLiteral("\n# more");
    // The limit of one line drops "# more", which would normally add an ellipsis, but the line
    // that is kept already ends in one.
    EXPECT_EQ(AlertView::wrap(cut, mono, AlertView::kWrapWidth, 1),
              QStringList{QStringLiteral("$ echo xxx") + QChar(0x2026)});
    // The token is all there, only broken.
    EXPECT_EQ(AlertView::wrap(QString(300, 'a'), mono, AlertView::kWrapWidth, 12).join(QString()),
              QString(300, 'a'));
}

TEST(AlertView, HugeMessageKeepsTheCardNarrow) {
    Alert a = alert(true, true);
    // Neither text has a space to break at, so a label that laid it out on one line would ask for
    // a card thousands of letters wide.
    a.title = QString(5000, 'T');
    a.message = QString(1 << 20, 'x');
    AlertView view(a, QStringLiteral("Konsole"), {});
    // Icon, gaps, the text column, the close button and the insets.
    EXPECT_LE(view.sizeHint().width(), 10 + 14 + 10 + int(AlertView::kWrapWidth) + 10 + 13 + 10 + 2);
    // The wrapped lines are joined with line breaks, so n lines hold n - 1 of them.
    EXPECT_LE(label(view, "message")->text().count('\n'), AlertView::kRequestLines - 1);
    EXPECT_LE(label(view, "title")->text().count('\n'), AlertView::kTitleLines - 1);
}
