// The bar view on the offscreen platform with the real model: what each state shows, in
// which order and style, and that the view is updated in place.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QToolTip>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "BarRig.h"
#include "bar/AIPanel.h"
#include "bar/AskField.h"
#include "bar/BarView.h"
#include "bar/ClipPanel.h"
#include "bar/Counts.h"
#include "look/Look.h"

namespace {

// Keys as the window system delivers them to the focused widget.
void press(QWidget* w, int key, const QString& text = {}) {
    // sendEvent() calls the widget's handlers before it returns, so both events can live on the
    // stack and their effect can be checked on the next line. It goes straight to the given
    // widget, whether or not that widget has the focus. No modifier is set, so a capital letter is
    // told from a small one by its text alone.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &up);
}

// Sends one press and release per character. A letter's key code is its distance from 'A' added to
// Qt::Key_A: 'm' becomes 'M', 12 past 'A', so Key_M. This arithmetic holds for A to Z. Anything
// else goes as Key_Space, but with its own character as the text.
void type(QWidget* w, const QString& text) {
    for (const QChar c : text)
        press(w, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_Space, QString(c));
}

// The bar over fakes of its context; `rig.sessions` records what goes to the sessions.
struct Bar {
    // The members are initialised in the order they are declared, and that order matters. The
    // initialiser of m calls rig.make() before it reads rig.model, and bar and view are then taken
    // from what make() built. Moving one of them above m would read the rig before it is made.
    BarRig rig;
    BriselModel* m = (rig.make(), rig.model.get());
    BarController& bar = *rig.bar;
    BarView& view = bar.view();

    // Shows a bar at once, so a test starts with a state in the controller, which draw() needs.
    // The default is plain text of two words; other texts, such as an e-mail address, bring other
    // chips.
    explicit Bar(const QString& text = QStringLiteral("hello world")) { bar.show(text, {200, 200}); }
    // The state as the controller holds it, changed, drawn the way render() draws it.
    void draw(const std::function<void(BarState&)>& change) {
        // Works on a copy, so the controller's own state is untouched and a second draw() starts
        // from that state again, without the first one's changes. The dereference needs a bar that
        // is up: after a test has closed it, show() must come first.
        BarState s = *bar.state();
        change(s);
        view.draw(s);
    }
    // False when there is no bar as well as when the bar has another note or none.
    bool noted(const QString& note) const { return bar.state() && bar.state()->note == note; }
    // Matches a whole log line exactly, not a part of one.
    bool logged(const QString& line) const {
        return std::find(rig.log.lines.begin(), rig.log.lines.end(), line) != rig.log.lines.end();
    }
};

// What a test compares of a chip, as plain values. The defaulted comparison covers all four
// fields, so a table of expected chips fixes title, style, symbol and whether the title is drawn
// in one check.
struct Shown {
    std::string title;
    std::string style;
    std::string symbol; // empty: none
    bool showsTitle;
    bool operator==(const Shown&) const = default;
};

// GoogleTest prints a failed comparison with this, so a mismatch reads as {Cut, plain, scissors,
// 0} and not as raw bytes. It has to stay in the namespace of Shown to be found.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.title << ", " << s.style << ", " << s.symbol << ", " << s.showsTitle << "}";
}

// Turns the style's variant into a word. Plain and Ai carry an open flag, which becomes part of
// the name.
std::string styleName(const Chip::Style& style) {
    // The last return takes whatever the three tests above it let through. An alternative added to
    // the variant would therefore be named "aiItem" until it gets a branch here.
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Chip::Style::Plain>) return v.open ? "plain open" : "plain";
            if constexpr (std::is_same_v<T, Chip::Style::Ai>) return v.open ? "ai open" : "ai";
            if constexpr (std::is_same_v<T, Chip::Style::Smart>) return "smart";
            return "aiItem";
        },
        style.value);
}

// Keeps the order of the chips, so comparing the result also checks their order. A chip without a
// symbol gives an empty string, the same as one whose symbol is empty.
std::vector<Shown> shown(const std::vector<Chip*>& chips) {
    std::vector<Shown> out;
    for (const Chip* c : chips)
        out.push_back({c->title().toStdString(), styleName(c->style()),
                       c->symbol().value_or(QString()).toStdString(), c->showsTitle()});
    return out;
}

// Uses BarRig directly because Bar asks for the view and shows a bar while it is being
// constructed, which would leave no moment without a bar to look at.
TEST(BarView, IsMadeAtTheFirstBarAndKeptForTheNext) {
    BarRig rig;
    rig.make();
    BarController& bar = *rig.bar;
    // The view is the panel's one widget.
    const auto widgets = [&] {
        // Direct children only: the chips and labels inside the view are widgets too and would
        // otherwise be counted.
        return bar.panel().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    };
    EXPECT_TRUE(widgets().isEmpty()) << "no bar view before any bar";
    bar.show(QStringLiteral("hello world"), {200, 200});
    // An assertion that ends the test, since front() below needs a non-empty list.
    ASSERT_EQ(widgets().size(), 1);
    // The address is kept over hide() and the second show(); finding the same one afterwards
    // proves the view was reused and not replaced by an equal one.
    BarView* made = &bar.view();
    EXPECT_EQ(widgets().front(), made);
    EXPECT_FALSE(made->chips().empty()) << "the first bar is drawn in it";
    bar.hide();
    bar.show(QStringLiteral("another text"), {200, 200});
    EXPECT_EQ(widgets().size(), 1);
    EXPECT_EQ(&bar.view(), made);
}

// Runs two kinds of text through the three label settings. Icons draw a symbol without the title,
// text the title without a symbol, both the two together. The AI and More chips look the same in
// all three, and the smart chip keeps its title even under icons, where it has no symbol.
TEST(BarView, TheMainRowShowsEachStatesChipsInOrderForEveryButtonLabelsValue) {
    struct Case {
        const char* name;
        QString text;
        ButtonLabels labels;
        const char* kindLabel; // nullptr: none
        std::vector<Shown> chips;
    };
    // The strings are exact and in display order from left to right. An e-mail address puts its
    // smart chip first, drops the two case edits and names the AI chip "Ask AI".
    const std::vector<Case> cases = {
        {"plain text, icons",
         "hello world",
         ButtonLabels::icons,
         nullptr,
         {{"Cut", "plain", "scissors", false},
          {"Copy", "plain", "doc.on.doc", false},
          {"Paste", "plain", "clipboard", false},
          {"Search", "plain", "magnifyingglass", false},
          {"Uppercase", "plain", "characters.uppercase", false},
          {"Title Case", "plain", "textformat", false},
          {"✦ AI ▾", "ai", "", true},
          {"▾", "plain", "", true}}},
        {"plain text, text",
         "hello world",
         ButtonLabels::text,
         nullptr,
         {{"Cut", "plain", "", true},
          {"Copy", "plain", "", true},
          {"Paste", "plain", "", true},
          {"Search", "plain", "", true},
          {"Uppercase", "plain", "", true},
          {"Title Case", "plain", "", true},
          {"✦ AI ▾", "ai", "", true},
          {"▾", "plain", "", true}}},
        {"plain text, both",
         "hello world",
         ButtonLabels::both,
         nullptr,
         {{"Cut", "plain", "scissors", true},
          {"Copy", "plain", "doc.on.doc", true},
          {"Paste", "plain", "clipboard", true},
          {"Search", "plain", "magnifyingglass", true},
          {"Uppercase", "plain", "characters.uppercase", true},
          {"Title Case", "plain", "textformat", true},
          {"✦ AI ▾", "ai", "", true},
          {"▾", "plain", "", true}}},
        {"e-mail, text",
         "someone@example.com",
         ButtonLabels::text,
         "EMAIL",
         {{"Send mail", "smart", "", true},
          {"Cut", "plain", "", true},
          {"Copy", "plain", "", true},
          {"Paste", "plain", "", true},
          {"Search", "plain", "", true},
          {"Ask AI", "ai", "", true},
          {"▾", "plain", "", true}}},
        {"e-mail, icons",
         "someone@example.com",
         ButtonLabels::icons,
         "EMAIL",
         {{"Send mail", "smart", "", true},
          {"Cut", "plain", "scissors", false},
          {"Copy", "plain", "doc.on.doc", false},
          {"Paste", "plain", "clipboard", false},
          {"Search", "plain", "magnifyingglass", false},
          {"Ask AI", "ai", "", true},
          {"▾", "plain", "", true}}},
        {"e-mail, both",
         "someone@example.com",
         ButtonLabels::both,
         "EMAIL",
         {{"Send mail", "smart", "envelope", true},
          {"Cut", "plain", "scissors", true},
          {"Copy", "plain", "doc.on.doc", true},
          {"Paste", "plain", "clipboard", true},
          {"Search", "plain", "magnifyingglass", true},
          {"Ask AI", "ai", "", true},
          {"▾", "plain", "", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bar per case, so no label setting carries over from the case before.
        Bar b(c.text);
        b.m->setButtonLabels(c.labels);
        // Renders right here, so the checks below do not depend on the event loop running after
        // the setting has changed.
        b.bar.render();
        EXPECT_EQ(shown(b.view.chips()), c.chips);
        // isVisibleTo() asks whether the label would show if the view did. isVisible() would also
        // depend on the window above it being on screen.
        EXPECT_EQ(b.view.kindLabel()->isVisibleTo(&b.view), c.kindLabel != nullptr);
        // The guard is needed beyond the logic of the case: comparing a std::string with a null
        // pointer is undefined.
        if (c.kindLabel) {
            EXPECT_EQ(b.view.kindLabel()->text().toStdString(), c.kindLabel);
            EXPECT_EQ(b.view.kindLabel()->palette().color(QPalette::WindowText), Look::accent());
        }
        EXPECT_TRUE(b.view.counts()->isVisibleTo(&b.view));
    }
}

// One bar is drawn through the whole table, so a case also checks that the panel of the case
// before has gone. The clips panel stays and is hidden, while the AI panel does not exist unless
// it is open, which is why it is tested for null first.
TEST(BarView, TheMoreChipIsOpenForMoreClipsAndShareOnly) {
    Bar b;
    const std::pair<BarState::Sub, bool> cases[] = {
        {BarState::Sub::none, false}, {BarState::Sub::ai, false},   {BarState::Sub::more, true},
        {BarState::Sub::clips, true}, {BarState::Sub::share, true}, {BarState::Sub::sessions, false}};
    for (const auto& [sub, open] : cases) {
        b.draw([sub](BarState& s) { s.open = sub; });
        EXPECT_EQ(b.view.chips().back()->style(), Chip::Style::plain(open)) << int(sub);
        EXPECT_EQ(b.view.clipPanel()->isVisibleTo(&b.view), sub == BarState::Sub::clips) << int(sub);
        EXPECT_EQ(b.view.aiPanel() != nullptr, sub == BarState::Sub::ai) << int(sub);
        if (b.view.aiPanel()) {
            EXPECT_TRUE(b.view.aiPanel()->isVisibleTo(&b.view));
        }
    }
}

TEST(BarView, TheFocusRingFollowsTheFocusAndTheChipsStayInPlace) {
    Bar b;
    const std::vector<Chip*> chips = b.view.chips();
    // The index of the AI chip, which stands last but one, before More. With the eight chips of
    // the default text it is 6. Focus then goes from none to 0, by 6 to the AI chip and by 1 more
    // to index 7.
    const int n = int(chips.size()) - 2;
    // Collects the indexes of the focused chips instead of looking for one, so a ring left behind
    // on the old chip would show up as a second entry. It asks the view for its chips again at
    // each call.
    const auto focused = [&] {
        std::vector<int> out;
        for (size_t i = 0; i < b.view.chips().size(); ++i)
            if (b.view.chips()[i]->focused()) out.push_back(int(i));
        return out;
    };
    EXPECT_TRUE(focused().empty());
    b.bar.moveFocus(1);
    EXPECT_EQ(focused(), std::vector<int>{0});
    b.bar.moveFocus(n);
    EXPECT_EQ(focused(), std::vector<int>{n}) << "the AI chip";
    b.bar.moveFocus(1);
    EXPECT_EQ(focused(), std::vector<int>{n + 1}) << "the More chip";
    // Compares pointers, so chips that were replaced by identical ones would fail here.
    EXPECT_EQ(b.view.chips(), chips) << "a change of focus made the chips again";
}

// Follows the pin chip through a full round: last in the More panel while unpinned, last on the
// main row once pinned, and gone from there after the second click. In between, the More panel
// ends with "Save note" instead.
TEST(BarView, ThePinChipIsOnTheMainRowWhilePinnedAndEndsTheMorePanelOtherwise) {
    Bar b;
    b.bar.toggle(BarState::Sub::more);
    std::vector<Shown> more = shown(b.view.chips(BarView::Strip::more));
    // back() and the indexes below need chips to be there.
    ASSERT_FALSE(more.empty());
    EXPECT_EQ(more.back(), (Shown{"Pin", "plain", "pin", false}));
    EXPECT_EQ(shown(b.view.chips()).back().title, "▾");
    // lower, Trim spaces and Dots to lines, then the workflow, every one with symbol and text.
    EXPECT_EQ(more[0], (Shown{"lower", "plain", "characters.lowercase", true}));
    EXPECT_EQ(more[3].title, "Clipboard");

    // Pinning from the More panel removes the chip being clicked: it must outlive the click.
    b.view.chips(BarView::Strip::more).back()->click();
    // Runs what the click may have left in the event queue, so the checks see the bar after it has
    // settled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.bar.pinned());
    EXPECT_EQ(shown(b.view.chips()).back(), (Shown{"Unpin", "plain open", "pin.fill", false}));
    EXPECT_EQ(b.view.toolTipOf(b.view.chips().back()), QStringLiteral("Unpin: close on the next click"));
    more = shown(b.view.chips(BarView::Strip::more));
    EXPECT_NE(more.back().title, "Pin");
    EXPECT_EQ(more.back().title, "Save note");

    // The chips are fetched again: the click above changed both strips, so pointers taken before
    // it may no longer be valid.
    b.view.chips().back()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(b.bar.pinned());
    EXPECT_EQ(shown(b.view.chips()).back().title, "▾");
}

// Whether the row is a question or a follow-up depends on followBase being set, not on a flag of
// its own. The mark, the placeholder and the title of the send chip change together with it.
TEST(BarView, TheAskRowReplacesTheMainRowAndMarksAFollowUp) {
    Bar b;
    struct Case {
        const char* name;
        std::optional<QString> followBase;
        const char* mark;
        const char* placeholder;
        const char* send;
    };
    const Case cases[] = {
        {"question", std::nullopt, "✦", "Ask Claude to do anything with the selection…", "Ask"},
        {"follow-up", QStringLiteral("the earlier answer"), "↻",
         "Follow up: shorter, more formal, add a greeting…", "Send"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // draw() starts from the controller's state again, so the follow-up case does not build on
        // what the question case drew.
        b.draw([&](BarState& s) {
            s.asking = true;
            s.followBase = c.followBase;
        });
        EXPECT_TRUE(b.view.chips().empty()) << "action chips while asking";
        EXPECT_FALSE(b.view.kindLabel()->isVisibleTo(&b.view));
        EXPECT_FALSE(b.view.counts()->isVisibleTo(&b.view));
        EXPECT_EQ(b.view.askMark()->text().toStdString(), c.mark);
        EXPECT_EQ(b.view.askField()->placeholderText().toStdString(), c.placeholder);
        EXPECT_EQ(b.view.askField()->accessibleName().toStdString(), c.placeholder);
        // The whole placeholder shows: what the field draws it in holds all of it.
        const AskField* field = b.view.askField();
        // The width is a lower bound, since the field may need more room for its placeholder; the
        // height is fixed.
        EXPECT_GE(field->width(), BarView::kAskWidth);
        EXPECT_EQ(field->height(), BarView::kAskHeight);
        EXPECT_GE(field->contentsRect().width() - 4,
                  field->fontMetrics().horizontalAdvance(QString::fromUtf8(c.placeholder)));
        EXPECT_EQ(shown(b.view.chips(BarView::Strip::ask)),
                  (std::vector<Shown>{{c.send, "ai", "", true}, {"✕", "plain", "", true}}));
    }
    // Leaving the question has to bring the main row back, not just hide the field.
    b.draw([](BarState& s) { s.asking = false; });
    EXPECT_FALSE(b.view.askField()->isVisibleTo(&b.view));
    EXPECT_FALSE(b.view.chips().empty());
}

TEST(BarView, TheAskFieldDrawsInTheBarsColoursOnEitherTheme) {
    Bar b;
    // Look is given a pointer to a store that lives inside b. It has to be taken back before b is
    // destroyed, which the last line of the test does. The checks in between are EXPECTs, which
    // carry on after a failure, so that line is still reached.
    Look::readSettingsFrom(&b.rig.store);
    // Light comes twice so that the change back from dark is tested as well: the text colour must
    // go black, white, black on the same field.
    for (const BarTheme theme : {BarTheme::light, BarTheme::dark, BarTheme::light}) {
        b.m->setBarTheme(theme);
        b.draw([](BarState& s) { s.asking = true; });
        const QPalette& p = b.view.askField()->palette();
        const QColor base = theme == BarTheme::light ? Qt::black : Qt::white;
        EXPECT_EQ(p.color(QPalette::Text), base) << int(theme);
        // Zero alpha means the field's own base colour covers nothing of the bar behind it.
        EXPECT_EQ(p.color(QPalette::Base).alpha(), 0) << "the field paints a background";
    }
    Look::readSettingsFrom(nullptr);
}

TEST(BarView, TheAskFieldKeepsTextAndCursorAcrossRendersAndAFollowUpEmptiesIt) {
    Bar b;
    const auto asking = [](BarState& s) { s.asking = true; };
    b.draw(asking);
    // The pointer is kept through all the redraws below, and a field made anew would fail the
    // comparison after the loop.
    AskField* field = b.view.askField();
    type(field, QStringLiteral("make it shorter"));
    EXPECT_EQ(b.bar.askText(), QStringLiteral("make it shorter")) << "typing reaches the model";
    // Position 5, length 2 in "make it shorter" is the word "it". A redraw that set the text again
    // would lose this selection even if the text stayed equal.
    field->setSelection(5, 2);
    const Instant rendered = b.bar.lastRender();
    // The streaming redraws.
    for (int i = 0; i < 20; ++i)
        b.draw(asking);
    EXPECT_EQ(b.view.askField(), field);
    EXPECT_EQ(field->text(), QStringLiteral("make it shorter"));
    EXPECT_EQ(field->selectionStart(), 5);
    EXPECT_EQ(field->selectedText(), QStringLiteral("it"));
    EXPECT_EQ(b.bar.lastRender(), rendered) << "typing rendered";

    // A follow-up starts with an empty question.
    b.bar.setAskText(QString());
    b.draw([](BarState& s) {
        s.asking = true;
        s.followBase = QStringLiteral("answer");
    });
    EXPECT_TRUE(field->text().isEmpty());
}

TEST(BarView, TheAskRowsControlsSubmitAndClose) {
    Bar b;
    // edit() goes through the controller, while draw() only shows the view a changed copy. The
    // keys and clicks below act on the controller, so it has to be asking itself.
    b.bar.edit([](BarState& s) { s.asking = true; });
    b.bar.setAskText(QStringLiteral("make it shorter"));
    press(b.view.askField(), Qt::Key_Return);
    EXPECT_TRUE(b.bar.aiRequest().has_value()) << "Return asks";
    // Clears the first request; without this the check after the click on Ask would pass on what
    // Return had left behind.
    b.bar.setAIRequest(std::nullopt);
    b.bar.edit([](BarState& s) { s.asking = true; });
    b.view.chips(BarView::Strip::ask).front()->click();
    EXPECT_TRUE(b.bar.aiRequest().has_value()) << "Ask asks";
    press(b.view.askField(), Qt::Key_Escape);
    EXPECT_FALSE(b.bar.state()) << "Escape leaves the bar up";

    // Escape closed the bar and its state with it, and draw() needs a state, so a new bar is shown
    // before the close chip is tried.
    b.bar.show(QStringLiteral("hello world"), {200, 200});
    b.draw([](BarState& s) { s.asking = true; });
    Chip* close = b.view.chips(BarView::Strip::ask).back();
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close"));
    close->click();
    EXPECT_FALSE(b.bar.state());
}

// The groups come in a fixed order. A foreign text moves Translate to the front of the edits and
// leaves the others in their order, a running session adds one tile at the end of the second
// group, and the third group exists only when there are custom actions.
TEST(BarView, TheAIPanelGroupsItsTiles) {
    struct Case {
        const char* name;
        bool foreign;
        bool session;
        int custom;
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    };
    const std::vector<std::string> edits = {"Fix grammar", "Rewrite",   "Shorter",
                                            "Translate",   "Summarize", "Bullet points"};
    const std::vector<std::string> foreignEdits = {"Translate", "Fix grammar", "Rewrite",
                                                   "Shorter",   "Summarize",   "Bullet points"};
    const std::vector<std::string> does = {"Draft reply", "Extract", "Claude Code"};
    std::vector<std::string> doesAndSession = does;
    doesAndSession.push_back("To a session");
    const std::vector<Case> cases = {
        {"plain", false, false, 0, {{"EDIT", edits}, {"DO", does}}},
        {"foreign", true, false, 0, {{"EDIT", foreignEdits}, {"DO", does}}},
        {"a session", false, true, 0, {{"EDIT", edits}, {"DO", doesAndSession}}},
        {"four of the user's own",
         false,
         false,
         4,
         {{"EDIT", edits}, {"DO", does}, {"YOURS", {"Mine 0", "Mine 1", "Mine 2", "Mine 3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b;
        if (c.session) b.m->setSessions({ClaudeSession{QStringLiteral("s1"), QStringLiteral("brisel")}});
        std::vector<CustomAction> custom;
        for (int i = 0; i < c.custom; ++i)
            custom.emplace_back("Mine " + std::to_string(i));
        // Set in every case, with an empty list where the case has none.
        b.m->setCustomActions(custom);
        b.draw([&](BarState& s) {
            s.open = BarState::Sub::ai;
            s.foreign = c.foreign;
        });
        // Rebuilds the panel as plain titles, so one comparison covers the groups, their order and
        // the order of the tiles. Group titles are compared in capitals, whatever case the panel
        // keeps them in.
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
        for (const AIPanel::Group& g : b.view.aiPanel()->groups()) {
            std::vector<std::string> titles;
            for (const AIPanel::Tile* t : g.tiles) {
                titles.push_back(t->title().toStdString());
                EXPECT_EQ(t->accessibleName(), t->title());
                EXPECT_EQ(t->width(), int(AIPanel::kTileWidth));
            }
            groups.emplace_back(g.title.toUpper().toStdString(), titles);
        }
        EXPECT_EQ(groups, c.groups);
        // With three tiles to a row, tiles 0 to 2 share a row and tile 3 starts the next one,
        // below tile 0 and at the same x.
        if (c.custom == 4) {
            const std::vector<AIPanel::Tile*>& yours = b.view.aiPanel()->groups().back().tiles;
            EXPECT_EQ(yours[2]->y(), yours[0]->y());
            EXPECT_GT(yours[3]->y(), yours[0]->y()) << "rows of three";
            EXPECT_EQ(yours[3]->x(), yours[0]->x());
        }
    }
}

TEST(BarView, TheAIPanelsControlsCallTheModel) {
    Bar b;
    // The session and the custom action are there for the indexes used below: without the session
    // the last tile of group 1 would be another one, and without the custom action there would be
    // no group 2.
    b.m->setSessions({ClaudeSession{QStringLiteral("s1"), QStringLiteral("brisel")}});
    b.m->setCustomActions({CustomAction("Mine")});
    b.bar.toggle(BarState::Sub::ai);
    AIPanel* panel = b.view.aiPanel();
    EXPECT_EQ(panel->header()->accessibleName(), QStringLiteral("Ask Claude anything about this…"));
    EXPECT_EQ(panel->header()->width(), int(AIPanel::kHeaderWidth));
    // Each press starts something that closes the panel: a fresh bar for each.
    const auto reopened = [&b] {
        // Returns the panel of the new bar. A pointer from before a press must not be used again,
        // because the panel does not outlive its closing.
        b.bar.show(QStringLiteral("the quick fox"), {100, 100});
        b.bar.toggle(BarState::Sub::ai);
        return b.view.aiPanel();
    };
    panel->header()->click();
    EXPECT_TRUE(b.logged(QStringLiteral("Brisel: Ask… was pressed.")));
    EXPECT_TRUE(b.bar.state()->asking);
    reopened()->groups()[0].tiles[0]->click();
    EXPECT_TRUE(b.logged(QStringLiteral("Brisel: Fix grammar was pressed.")));
    reopened()->groups()[2].tiles[0]->click();
    EXPECT_TRUE(b.m->lastAI() && b.m->lastAI()->startsWith(QStringLiteral("custom:")));
    reopened()->groups()[1].tiles.back()->click();
    EXPECT_EQ(b.rig.sessions.pruned, 1) << "To a session offers only the sessions still running";
    EXPECT_EQ(b.bar.state()->open, BarState::Sub::sessions) << "and opens the bar's sessions panel";

    // Every control is a button a screen reader can press.
    panel = reopened();
    ASSERT_TRUE(panel);
    // One list for three sorts of control: the panel's header, a chip of the main row and the
    // tiles of all groups.
    std::vector<QWidget*> controls = {panel->header(), b.view.chips().front()};
    for (const AIPanel::Group& g : panel->groups())
        controls.insert(controls.end(), g.tiles.begin(), g.tiles.end());
    for (QWidget* w : controls) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // Ends the test on a null interface, which the next two lines would dereference.
        ASSERT_TRUE(a && a->actionInterface()) << w->accessibleName().toStdString();
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
}

TEST(BarView, TheShareAndSessionsPanelsHaveAChipEach) {
    Bar b;
    // The second title is markup on purpose: the chip has to carry it character for character.
    b.m->setSessions({ClaudeSession{QStringLiteral("s1"), QStringLiteral("brisel")},
                      ClaudeSession{QStringLiteral("s2"), QStringLiteral("<b>web</b>")}});
    b.draw([](BarState& s) {
        s.open = BarState::Sub::share;
        s.shareServices = {QStringLiteral("Email")};
    });
    EXPECT_EQ(shown(b.view.chips(BarView::Strip::share)), (std::vector<Shown>{{"Email", "plain", "", true}}));
    // The share state is set again through the controller, because the press below is handled
    // there and the draw() above changed nothing in it.
    b.bar.edit([](BarState& s) {
        s.open = BarState::Sub::share;
        s.shareServices = {QStringLiteral("Email")};
    });
    b.view.chips(BarView::Strip::share).front()->click();
    ASSERT_EQ(b.rig.opener.opened.size(), 1u);
    EXPECT_EQ(b.rig.opener.opened.front().scheme(), QStringLiteral("mailto"));
    // Shows a new bar whose text is the selection that the session has to receive at the end of
    // the test.
    b.bar.show(QStringLiteral("the quick fox"), {100, 100});

    b.draw([](BarState& s) { s.open = BarState::Sub::sessions; });
    EXPECT_TRUE(b.view.chips(BarView::Strip::share).empty());
    const std::vector<Chip*> sessions = b.view.chips(BarView::Strip::sessions);
    EXPECT_EQ(shown(sessions), (std::vector<Shown>{{"brisel", "plain", "terminal", true},
                                                   {"<b>web</b>", "plain", "terminal", true}}));
    EXPECT_EQ(b.view.toolTipOf(sessions[0]),
              QStringLiteral("Paste the selection into this Claude Code session's prompt"));
    // An "&" from outside is a character, not a keyboard shortcut.
    b.m->setSessions({ClaudeSession{QStringLiteral("s3"), QStringLiteral("R&D")}});
    b.draw([](BarState& s) { s.open = BarState::Sub::sessions; });
    Chip* rd = b.view.chips(BarView::Strip::sessions).front();
    EXPECT_EQ(rd->title(), QStringLiteral("R&D"));
    EXPECT_EQ(rd->accessibleName(), QStringLiteral("R&D"));
    EXPECT_TRUE(rd->shortcut().isEmpty()) << rd->shortcut().toString().toStdString();
    // Its press hands the selection to that session.
    rd->click();
    ASSERT_EQ(b.rig.sessions.sent.size(), 1u);
    EXPECT_EQ(b.rig.sessions.sent[0].first, QStringLiteral("the quick fox"));
    EXPECT_EQ(b.rig.sessions.sent[0].second.id, QStringLiteral("s3"));
}

TEST(BarView, ALongNoteWrapsWithinItsWidth) {
    Bar b;
    // Two kinds of long note: 256 characters with spaces to break at, and a path ending in 300
    // letters without a space. The second fails if lines are broken between words only.
    const QString words = QString(QStringLiteral("a rather long note that goes on ")).repeated(8);
    const QString token = QStringLiteral("/home/someone/") + QString(QLatin1Char('x')).repeated(300);
    for (const QString& note : {words, token}) {
        b.draw([&](BarState& s) { s.note = note; });
        QWidget* shownNote = b.view.note();
        EXPECT_TRUE(shownNote->isVisibleTo(&b.view));
        EXPECT_EQ(b.view.noteText(), note);
        EXPECT_LE(shownNote->width(), BarView::kNoteWidth + 12);
        EXPECT_GT(shownNote->height(), 2 * QFontMetrics(Look::small()).height()) << "not wrapped";
        // Gives the view the size its contents ask for; until then its width says nothing about
        // what the note demands.
        b.view.adjustSize();
        EXPECT_LE(b.view.width(), 460) << "the note widened the bar";
    }
    b.draw([](BarState& s) { s.note.reset(); });
    EXPECT_FALSE(b.view.note()->isVisibleTo(&b.view));
}

TEST(BarView, MarkupInTheSelectionIsShownAsItsCharacters) {
    const QString markup = QStringLiteral("<img src=/tmp/x.png> <b>bold</b>");
    Bar b(markup);
    // Looked up by title, so the test does not depend on the chip's place in the row.
    Chip* upper = nullptr;
    for (Chip* c : b.view.chips())
        if (c->title() == QStringLiteral("Uppercase")) upper = c;
    ASSERT_TRUE(upper);
    EXPECT_EQ(b.view.toolTipOf(upper), QStringLiteral("Uppercase → <IMG SRC=/TMP/X.PNG> <B>BOLD</B>"));
    // The tooltip Qt shows is an escaped paragraph, so no image is loaded and no tag read.
    b.view.show();
    // Sent directly to the chip, so the tooltip comes without the mouse or the hover delay.
    // QToolTip::text() then holds what Qt was given to display, in which the brackets have to be
    // escaped.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), upper->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(upper, &help);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;IMG SRC=/TMP/X.PNG&gt;")))
        << QToolTip::text().toStdString();
    // The tooltip belongs to the whole application, not to this view, and would stay behind for
    // later tests.
    QToolTip::hideText();
    b.view.hide();

    b.draw([&](BarState& s) { s.note = markup; });
    EXPECT_EQ(b.view.noteText(), markup);
    b.m->setCustomActions({CustomAction("<i>mine</i> & yours")});
    b.draw([](BarState& s) { s.open = BarState::Sub::ai; });
    // The user's own actions are the last group of the panel.
    const AIPanel::Tile* mine = b.view.aiPanel()->groups().back().tiles[0];
    EXPECT_EQ(mine->title(), QStringLiteral("<i>mine</i> & yours"));
    EXPECT_EQ(mine->accessibleName(), QStringLiteral("<i>mine</i> & yours"));
    EXPECT_TRUE(mine->shortcut().isEmpty());
}

TEST(BarView, AChipsTooltipPreviewsItsEdit) {
    // 80 letters, longer than a preview gets: the expected tip has the first 60 in capitals and
    // then an ellipsis.
    const QString letters = QString(QStringLiteral("abcdefghij")).repeated(8);
    struct Case {
        Action action;
        QString text;
        QString tip;
    };
    // The preview appears only when the edit would change the text. "ALREADY" is in capitals, so
    // its tip is the bare title, and so is that of Copy, which edits nothing.
    const Case cases[] = {
        {Action::upper, QStringLiteral("hello world"), QStringLiteral("Uppercase → HELLO WORLD")},
        {Action::upper, letters,
         QStringLiteral("Uppercase → ") + letters.left(60).toUpper() + QStringLiteral("…")},
        {Action::upper, QStringLiteral("ALREADY"), QStringLiteral("Uppercase")},
        {Action::copy, QStringLiteral("hello"), QStringLiteral("Copy")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarView::preview(c.action, c.text), c.tip) << c.text.toStdString();
}

TEST(BarView, TheCounterCountsWordsAndCharactersInCompactNotation) {
    struct Case {
        QString text;
        size_t words, characters;
    };
    // Characters are counted as a reader sees them. "one  two\n\nthree" gives 3 + 2 + 3 + 2 + 5 =
    // 15. The family is three emoji held together by two joiners and counts as 1, and "\r\n" is
    // one character, so the last text has 3.
    const Case cases[] = {
        {QStringLiteral("one  two\n\nthree"), 3, 15},
        {QString(), 0, 0},
        {QStringLiteral("👨‍👩‍👧"), 1, 1},
        {QStringLiteral("a\r\nb"), 2, 3},
    };
    // ICU's default locale belongs to the whole process. It is set to en_US so that the expected
    // "1.2K" does not depend on the machine, and put back after the number checks for the tests
    // that follow.
    const icu::Locale before = icu::Locale::getDefault();
    // ICU functions do nothing when the status they are given already holds an error, so it has to
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    for (const Case& c : cases)
        EXPECT_EQ(Counts::count(c.text), (Counts::Figures{c.words, c.characters})) << c.text.toStdString();
    EXPECT_EQ(Counts::number(999), QStringLiteral("999"));
    // Two significant digits are kept once a number is shortened: 1234 becomes 1.2K, while 12345
    // has two before the point and becomes 12K.
    EXPECT_EQ(Counts::number(1234), QStringLiteral("1.2K"));
    EXPECT_EQ(Counts::number(12345), QStringLiteral("12K"));
    EXPECT_EQ(Counts::number(3400000), QStringLiteral("3.4M"));
    icu::Locale::setDefault(before, status);

    // Three words and two spaces: 3 + 1 + 3 + 1 + 5 = 13 characters.
    Bar b(QStringLiteral("one two three"));
    EXPECT_EQ(b.view.counts()->figures(), (Counts::Figures{3, 13}));
    EXPECT_EQ(b.view.toolTipOf(b.view.counts()), QStringLiteral("13 chars · 3 words"));

    // Read aloud, one of each is singular.
    const std::pair<QString, QString> names[] = {
        {QStringLiteral("one two three"), QStringLiteral("3 words, 13 characters")},
        {QStringLiteral("a"), QStringLiteral("1 word, 1 character")},
        {QStringLiteral("hi"), QStringLiteral("1 word, 2 characters")},
        {QStringLiteral(" "), QStringLiteral("0 words, 1 character")},
    };
    // Draws a counter on its own, without a bar or a parent. Singular goes with exactly one, so a
    // single space reads "0 words, 1 character"; words and characters choose their form
    // independently.
    for (const auto& [text, name] : names) {
        Counts counts(nullptr);
        counts.draw(text);
        EXPECT_EQ(counts.accessibleName(), name) << text.toStdString();
    }
}

} // namespace
