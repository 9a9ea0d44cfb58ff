// The result rows on the offscreen platform with the real model: which chips a long answer
// offers while it streams and after, the word diff's formats, the cut of a long answer,
// short rows, add rows, plain text and widths.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "BarRig.h"
#include "bar/DiffText.h"
#include "bar/ResultRows.h"
#include "look/Look.h"

namespace {

// Draws result rows from the state of a bar controller built over the test platform, then reads
// the widgets back: chips, labels, document formats, widths and accessibility. The fixture makes
// the rig, shows the bar with results and draws once. After that a test changes the controller, by
// a click or by showing new results, and must draw again before the widgets follow. Small builders
// make the long, short and add rows, and readers flatten a document into styled runs or count its
// laid-out lines. Look settings are global state that the fixture points at its own store and lets
// go of at the end.
struct Rows {
    BarRig rig;
    // The comma expression makes the rig before the model is read from it. Members are initialised
    // in the order they are declared, so `rows` below, which dereferences `rig.bar`, must stay
    // after this one.
    BriselModel* m = (rig.make(), rig.model.get());
    ResultRows rows{{*rig.bar, rig.bar->actions(), rig.bar->runs(), rig.pasteboard, rig.cue}, nullptr};

    explicit Rows(std::vector<ResultRow> results = {}) {
        // The settings come first, since everything shown and drawn below may depend on the look.
        // The pointer refers to a member of this fixture, so the destructor has to take it back.
        Look::readSettingsFrom(&rig.store);
        rig.bar->show(QStringLiteral("the quick fox"), {100, 100});
        rig.bar->showResults(std::move(results), std::nullopt);
        draw();
    }
    // A destructor's body runs before the members are destroyed, so Look lets go of the store
    // while it still exists. Without this the next test would start with a dangling pointer.
    ~Rows() { Look::readSettingsFrom(nullptr); }
    BarController& bar() { return *rig.bar; }
    // Draws the controller's state, changed by `edit` for what only the AI flows set.
    void draw(const std::function<void(BarState&)>& edit = {}) {
        // A copy, so an edit reaches the widgets but never the controller; a later draw without
        // the same edit loses it. The state is dereferenced unchecked, so the bar must be showing.
        BarState state = *bar().state();
        if (edit) edit(state);
        rows.draw(state);
    }
    ResultRowView* row(size_t i) { return rows.rows().at(i); }
    // A row of another type records a failure and gives null without ending the test, so callers
    // that go on to use the pointer check it first.
    template <class T> T* as(size_t i) {
        auto* out = dynamic_cast<T*>(row(i));
        EXPECT_NE(out, nullptr);
        return out;
    }
};

// `multiline` is what sets this apart from the one-line rows, and the tests expect a LongResultRow
// for it. `diffFrom` is the old text to compare with; without it no Changes chip is offered.
ResultRow answer(QString value, bool canInsert, std::optional<QString> diffFrom) {
    ResultRow row;
    row.label = QStringLiteral("Fix grammar");
    row.value = std::move(value);
    row.canInsert = canInsert;
    row.multiline = true;
    row.diffFrom = std::move(diffFrom);
    return row;
}

ResultRow line(QString label, QString value, bool canInsert = false) {
    ResultRow row;
    row.label = std::move(label);
    row.value = std::move(value);
    row.canInsert = canInsert;
    return row;
}

// The kind is what makes this an AddRow with a single add chip. Leaving out the detail is a case
// of its own: the detail label is then hidden.
ResultRow addable(RowKind kind, QString label, QString value, std::optional<QString> detail = std::nullopt) {
    ResultRow row;
    row.label = std::move(label);
    row.value = std::move(value);
    row.kind = std::move(kind);
    row.detail = std::move(detail);
    return row;
}

std::vector<QString> titles(const std::vector<Chip*>& chips) {
    std::vector<QString> out;
    for (const Chip* chip : chips)
        out.push_back(chip->title());
    return out;
}

// Gives the first match. A missing title is recorded as a failure and null is returned, so a
// caller that clicks the result at once would crash if the chip were gone.
Chip* chipTitled(ResultRowView* row, const QString& title) {
    for (Chip* chip : row->chips())
        if (chip->title() == title) return chip;
    ADD_FAILURE() << "no chip " << title.toStdString();
    return nullptr;
}

struct Styled {
    QString text;
    QTextCharFormat format;
};

// The document's text fragments in order, each with its format.
std::vector<Styled> runs(const QTextDocument& document) {
    std::vector<Styled> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Fragments don't contain the break between blocks, so one is put in by hand with an empty
        // format. Without it the words on either side of a break would look adjacent.
        if (block != document.begin()) out.push_back({QStringLiteral("\n"), {}});
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out.push_back({it.fragment().text(), it.fragment().charFormat()});
    }
    return out;
}

// Counts lines as laid out, after wrapping, not paragraphs: one block that wraps into 14 lines
// counts 14, where blockCount() would give 1.
int lines(const QTextDocument& document) {
    int n = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        n += block.layout()->lineCount();
    return n;
}

} // namespace

TEST(ResultRows, TheLongRowOffersItsChipsByStreamingInsertAndDiff) {
    const Chip::Style plain = Chip::Style::plain(false), open = Chip::Style::plain(true),
                      smart = Chip::Style::smart();
    // `chips` lists the expected titles and styles from first to last, so the order on the row is
    // checked too.
    struct Case {
        const char* name;
        bool streaming, canInsert, hasDiff, showDiff;
        std::vector<std::pair<QString, Chip::Style>> chips;
        QString header;
    };
    const QString done = QStringLiteral("✦ Fix grammar"),
                  writing = QStringLiteral("✦ Fix grammar · writing…");
    const std::vector<Case> cases = {
        {"streaming: copy and replace only",
         true,
         true,
         true,
         false,
         {{"Copy", plain}, {"Replace", smart}},
         writing},
        {"streaming, not insertable: copy alone", true, false, true, true, {{"Copy", plain}}, writing},
        {"finished with the old text: follow up, changes, copy, replace",
         false,
         true,
         true,
         false,
         {{"Follow up", plain}, {"Changes", plain}, {"Copy", plain}, {"Replace", smart}},
         done},
        {"diff shown: the chip reads Clean and is open",
         false,
         true,
         true,
         true,
         {{"Follow up", plain}, {"Clean", open}, {"Copy", plain}, {"Replace", smart}},
         done},
        {"no old text: no changes chip, whatever showDiff says",
         false,
         true,
         false,
         true,
         {{"Follow up", plain}, {"Copy", plain}, {"Replace", smart}},
         done},
        {"not insertable: no follow up, no replace",
         false,
         false,
         true,
         false,
         {{"Changes", plain}, {"Copy", plain}},
         done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r({answer(QStringLiteral("The slow fox."), c.canInsert,
                       c.hasDiff ? std::optional(QStringLiteral("The quick fox.")) : std::nullopt)});
        // Streaming and showDiff are set on the drawn copy, so every combination can be tried
        // without running an AI flow or pressing a chip. That includes showDiff without an old
        // text, which must not bring up the chip.
        r.draw([&](BarState& s) {
            s.streaming = c.streaming;
            s.showDiff = c.showDiff;
        });
        auto* row = r.as<LongResultRow>(0);
        ASSERT_NE(row, nullptr);
        const std::vector<Chip*> chips = row->chips();
        // Fatal, because the loop below indexes both lists with the same `i`.
        ASSERT_EQ(chips.size(), c.chips.size());
        for (size_t i = 0; i < chips.size(); ++i) {
            EXPECT_EQ(chips[i]->title(), c.chips[i].first);
            EXPECT_EQ(chips[i]->style(), c.chips[i].second) << c.chips[i].first.toStdString();
        }
        EXPECT_EQ(row->header()->text(), c.header);
        // Runs just for the cases that expect Follow up first; otherwise `follow` is null and the
        // block is skipped. This chip shows its symbol without its title, so the accessible name
        // and the tooltip have to carry the words.
        if (Chip* follow = c.chips.front().first == "Follow up" ? chips.front() : nullptr) {
            EXPECT_EQ(follow->symbol(), QStringLiteral("arrow.turn.down.right"));
            EXPECT_FALSE(follow->showsTitle());
            EXPECT_EQ(follow->accessibleName(), QStringLiteral("Follow up"));
            EXPECT_EQ(row->toolTipOf(follow), QStringLiteral("Follow up: ask Claude to change this answer"));
        }
    }
}

TEST(ResultRows, ChangesShowsTheWordDiffAsFormatsAndCleanTakesItAway) {
    Rows r({answer(QStringLiteral("the slow fox"), true, QStringLiteral("the quick fox"))});
    // A chosen accent gives the added words a known colour to compare with. It is set after the
    // first draw, hence the second one.
    r.m->setAccent(AccentChoice::green);
    r.draw();
    auto* row = r.as<LongResultRow>(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->box()->text()->toPlainText(), QStringLiteral("the slow fox"));
    Chip* changes = chipTitled(row, QStringLiteral("Changes"));
    ASSERT_NE(changes, nullptr);
    EXPECT_EQ(row->toolTipOf(changes), QStringLiteral("Show what changed"));
    changes->click();
    // The click changes the controller and nothing here redraws by itself. The draw that follows
    // turns the chip into Clean, which is why it is looked up anew while `row` is kept.
    ASSERT_TRUE(r.bar().state()->showDiff);
    r.draw();
    Chip* clean = chipTitled(row, QStringLiteral("Clean"));
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(clean->style(), Chip::Style::plain(true));
    EXPECT_EQ(row->toolTipOf(clean), QStringLiteral("Show the new text only"));

    const QColor accent = color(AccentChoice::green);
    std::vector<std::pair<QString, Diff::Op>> seen;
    for (const Styled& run : runs(*row->box()->text()->document())) {
        const QTextCharFormat& f = run.format;
        // Sorts each run by its format alone. Strike-out is tested first and must not be bold as
        // well, so a run can't pass for both removed and added.
        if (f.fontStrikeOut()) {
            EXPECT_EQ(f.foreground().color(), Look::at(Look::red(), 0.8));
            EXPECT_NE(f.fontWeight(), QFont::Bold);
            seen.emplace_back(run.text, Diff::Op::removed);
        } else if (f.fontWeight() == QFont::Bold) {
            EXPECT_EQ(f.foreground().color(), accent);
            seen.emplace_back(run.text, Diff::Op::added);
        } else {
            // Unchanged words set no colour of their own, so they keep the default text colour of
            // the box.
            EXPECT_FALSE(f.hasProperty(QTextFormat::ForegroundBrush));
            seen.emplace_back(run.text, Diff::Op::same);
        }
    }
    // The removed word comes before the one that replaces it, and a word carries the space after
    // it: "quick " goes, "slow " comes, and the last word "fox" has none. Leaving out the removed
    // run gives back "the slow fox".
    const std::vector<std::pair<QString, Diff::Op>> expected = {{"the ", Diff::Op::same},
                                                                {"quick ", Diff::Op::removed},
                                                                {"slow ", Diff::Op::added},
                                                                {"fox", Diff::Op::same}};
    EXPECT_EQ(seen, expected);

    clean->click();
    EXPECT_FALSE(r.bar().state()->showDiff);
    r.draw();
    EXPECT_EQ(row->box()->text()->toPlainText(), QStringLiteral("the slow fox"));
    // Pressed once the bar is gone, the chip changes nothing.
    Chip* again = chipTitled(row, QStringLiteral("Changes"));
    r.bar().hide();
    again->click();
    // Hiding the bar empties the state. The late click must cope with that and must not bring a
    // state back.
    EXPECT_FALSE(r.bar().state());
}

TEST(ResultRows, DiffTextKeepsMarkupAsCharactersAndEachPairIsComparedOnce) {
    DiffText::Cache cache;
    const QString from = QStringLiteral("<b>old</b> tail"), to = QStringLiteral("<img src=\"/x.png\"> tail");
    // Held by reference so that its address can be compared with the next answer. The second sweep
    // below drops the entry, so `first` must not be read after it.
    const std::vector<DiffText::Fragment>& first = cache.get(from, to);
    QString joined;
    for (const DiffText::Fragment& f : first)
        if (f.op != Diff::Op::removed) joined += f.text;
    // The fragments that were not removed must join to exactly the new text, with each bracket,
    // quote and space in place.
    EXPECT_EQ(joined, to);
    // The same address means the stored result was handed out, not an equal one worked out again.
    EXPECT_EQ(&cache.get(from, to), &first);
    // The entry was asked for since the cache was made, so the first sweep keeps it. The sweep
    // also starts a new period, and with no request in it the next sweep drops the entry.
    cache.sweep();
    EXPECT_EQ(cache.size(), 1u);
    cache.sweep(); // not asked for since the last sweep
    EXPECT_EQ(cache.size(), 0u);

    QTextDocument document;
    document.setTextWidth(380);
    (void)AnswerBox::fill(document, DiffText::styled(DiffText::fragments(from, to), Qt::blue), 14);
    // Had the text been read as HTML, the tag would have become an image and its characters would
    // be missing here. The loop below checks the same from the side of the formats.
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("<img src=\"/x.png\">")));
    for (const Styled& run : runs(document))
        EXPECT_FALSE(run.format.isImageFormat());
}

TEST(ResultRows, ALongAnswerShowsFourteenLinesCutAtTheEndAndCopyTakesItWhole) {
    QStringList lines30;
    for (int i = 1; i <= 30; ++i)
        lines30 << QStringLiteral("line %1").arg(i);
    const QString value = lines30.join(u'\n');
    Rows r({answer(value, true, std::nullopt)});
    // Sounds are turned on so that the copy has something to play; the check at the end expects
    // exactly one.
    r.m->setSounds(true);
    auto* row = r.as<LongResultRow>(0);
    ASSERT_NE(row, nullptr);
    const QTextDocument& document = *row->box()->text()->document();
    EXPECT_EQ(document.blockCount(), 14);
    EXPECT_EQ(document.lastBlock().text(), QStringLiteral("line 14…"));
    EXPECT_EQ(row->box()->width(), AnswerBox::kWidth);

    chipTitled(row, QStringLiteral("Copy"))->click();
    // Copy takes the row's value, not what the box shows: all 30 lines without the mark. It also
    // closes the bar, so the state is empty afterwards.
    EXPECT_EQ(r.rig.pasteboard.text(), value);
    EXPECT_FALSE(r.bar().state());
    ASSERT_EQ(r.rig.sounds.played.size(), 1u);
    EXPECT_EQ(r.rig.sounds.played.front().first, std::string(SoundCue::soundName));
}

TEST(ResultRows, LongUnbrokenTokensWrapInsideTheBoxAndOnlyWhatShowsIsLaidOut) {
    QString token;
    // 20,000 letters without a space give word wrapping nowhere to break, so the lines must break
    // inside the token.
    for (int i = 0; i < 20000; ++i)
        token += QChar(u'A' + i % 26);
    Rows r({answer(token, false, std::nullopt)});
    auto* row = r.as<LongResultRow>(0);
    ASSERT_NE(row, nullptr);
    const QTextDocument& document = *row->box()->text()->document();
    EXPECT_EQ(lines(document), AnswerBox::kMaxLines);
    // Being cut to the right number of lines isn't enough: the document itself must be small, or a
    // huge answer would be slow to lay out on each draw.
    EXPECT_LT(document.characterCount(), 4000);
    EXPECT_TRUE(document.toPlainText().endsWith(u'…'));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(),
                      AnswerBox::kWidth - 2 * AnswerBox::kPadding);

    // Characters without width never have the whole text laid out.
    r.bar().showResults({answer(QString(20000, QChar(0x200B)) + QStringLiteral("end"), false, std::nullopt)},
                        std::nullopt);
    // Zero-width characters never fill a line, so a limit counted in lines or width would not stop
    // them. The bound here is on the number of characters, and the "end" behind them must give way
    // to the mark.
    r.draw();
    EXPECT_LT(r.as<LongResultRow>(0)->box()->text()->document()->characterCount(), 8000);
    EXPECT_TRUE(r.as<LongResultRow>(0)->box()->text()->toPlainText().endsWith(u'…'));

    // A short answer is shown whole, without a mark.
    r.bar().showResults({answer(QStringLiteral("Short."), false, std::nullopt)}, std::nullopt);
    r.draw();
    EXPECT_EQ(r.as<LongResultRow>(0)->box()->text()->toPlainText(), QStringLiteral("Short."));
}

TEST(ResultRows, AShortRowShowsCopyAndInsertWhenItCanAndCutsItsValueInTheMiddle) {
    // The two ends are distinct and the middle is 5,000 letters of filler, so the checks can tell
    // a cut in the middle from one at either end.
    QString value = QStringLiteral("start-");
    for (int i = 0; i < 5000; ++i)
        value += QChar(u'a' + i % 26);
    value += QStringLiteral("-end");
    Rows r({line(QStringLiteral("KM"), QStringLiteral("12.5 km"), true), line(QStringLiteral("B64"), value)});
    auto* insertable = r.as<ShortResultRow>(0);
    auto* longValue = r.as<ShortResultRow>(1);
    ASSERT_TRUE(insertable && longValue);
    EXPECT_EQ(titles(insertable->chips()), (std::vector<QString>{"Copy", "Insert"}));
    EXPECT_EQ(insertable->chips().back()->style(), Chip::Style::smart());
    EXPECT_EQ(titles(longValue->chips()), (std::vector<QString>{"Copy"}));
    EXPECT_EQ(insertable->value()->text(), QStringLiteral("12.5 km"));

    const QString shown = longValue->value()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("start-")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("-end")));
    EXPECT_TRUE(shown.contains(u'…'));
    // The size hint is what a layout would ask for, so a hint above the limit could push the row
    // wider even if the label were clipped on screen.
    EXPECT_LE(longValue->value()->sizeHint().width(), int(ShortResultRow::kValueWidth));

    // Insert puts the value over the selection: the bar goes, the value is pasted.
    insertable->chips().back()->click();
    // The bar is gone as soon as the click returns, while the paste comes later through the event
    // loop and has to be waited for. The first write is the one examined, so anything put on the
    // clipboard afterwards doesn't matter.
    EXPECT_FALSE(r.bar().state().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !r.rig.pasteboard.writes.empty() && r.rig.pasteboard.writes.front().front().data(
                                                       QStringLiteral("text/plain")) == QByteArray("12.5 km");
    }));
}

TEST(ResultRows, AnAddRowReadsAddedOnlyWhenTheStateRecordsIt) {
    const Instant when = Instants::fromUnixSeconds(1'780'000'000);
    // The three kinds differ in the chip's title and in what the add needs; the steps below are
    // the same for each.
    struct Case {
        const char* name;
        RowKind kind;
        QString title;
    };
    const std::vector<Case> cases = {
        {"event", RowKind{RowKind::Event{when, false}}, "+ Calendar"},
        {"to-do", RowKind{RowKind::Todo{when, true}}, "+ Tasks"},
        {"contact", RowKind{RowKind::Contact{"ada@example.com", ""}}, "+ Contacts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ResultRow row = addable(c.kind, QStringLiteral("event"), QStringLiteral("Lunch with Ada"),
                                      QStringLiteral("Thursday 12 March"));
        // A second row of the same kind with another label and value, so with an id of its own. It
        // shows that marking one row leaves its neighbour alone, and it has no detail to show.
        const ResultRow other = addable(c.kind, QStringLiteral("contact"), QStringLiteral("Ada"));
        Rows r({row, other});
        auto* add = r.as<AddRow>(0);
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->label()->text(), QStringLiteral("EVENT"));
        EXPECT_FALSE(add->detail()->isHidden());
        EXPECT_TRUE(r.as<AddRow>(1)->detail()->isHidden());
        ASSERT_EQ(add->chips().size(), 1u);
        EXPECT_EQ(add->chips()[0]->title(), c.title);
        EXPECT_EQ(add->chips()[0]->style(), Chip::Style::smart());

        // An add that fails is marked all the same: its note says why and the rows stay.
        r.rig.opener.allFiles = false;
        r.rig.tasks.answer = {false, QStringLiteral("Could not add the to-do.")};
        add->chips()[0]->click();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto& note = r.bar().state()->note;
            // A note that ends in an ellipsis is still about work under way, so the wait goes on
            // until a final note stands in its place.
            return note && !note->endsWith(QChar(0x2026));
        }));
        r.draw();
        EXPECT_EQ(r.rows.rows().size(), 2u);
        EXPECT_EQ(add->chips()[0]->title(), QStringLiteral("✓ Added"));

        // Puts the id into the drawn copy by hand, which shows that the mark comes from the
        // state's `added` set. The chip also loses its smart style there.
        r.draw([&](BarState& s) { s.added.insert(row.id()); });
        ASSERT_EQ(add->chips().size(), 1u);
        EXPECT_EQ(add->chips()[0]->title(), QStringLiteral("✓ Added"));
        EXPECT_EQ(add->chips()[0]->style(), Chip::Style::plain(false));
        EXPECT_EQ(r.as<AddRow>(1)->chips()[0]->title(), c.title);
        // Showing the same results again clears the note left by the failed add, so a note found
        // after the click could only come from that click. The row isn't redrawn in between: the
        // chip pressed still reads Added, and pressing it must start nothing.
        r.bar().showResults(r.bar().state()->results, std::nullopt);
        add->chips()[0]->click();
        EXPECT_EQ(r.bar().state()->note, std::nullopt);
    }
}

TEST(ResultRows, OutsideTextIsPlainCharactersAndEveryRowKeepsItsWidth) {
    // Holds a tag, an image and an entity, so a label that interpreted any of them would show
    // something other than these characters.
    const QString markup = QStringLiteral("<b>b</b><img src=\"/a\">&amp;");
    QString token;
    for (int i = 0; i < 5000; ++i)
        token += QChar(u'a' + i % 26);
    // Rows 0 to 2 carry the markup, one of each form; rows 3 and 4 carry the unbroken token in the
    // short and add forms for the width checks.
    Rows r({line(markup, markup), addable(RowKind{RowKind::Contact{}}, markup, markup, markup),
            answer(markup, true, markup), line(QStringLiteral("B64"), token),
            addable(RowKind{RowKind::Contact{}}, token, token, token)});
    auto* brief = r.as<ShortResultRow>(0);
    auto* add = r.as<AddRow>(1);
    auto* long_ = r.as<LongResultRow>(2);
    ASSERT_TRUE(brief && add && long_);
    // QLabel guesses the format from the text by default, and this markup would be taken for rich
    // text. Plain text must therefore be set explicitly on each label that shows outside text.
    for (QLabel* label : {brief->label(), brief->value(), add->value(), add->detail(), long_->header()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(brief->value()->text(), markup);
    EXPECT_EQ(add->detail()->text(), markup);
    EXPECT_EQ(long_->box()->text()->toPlainText(), markup);
    EXPECT_EQ(long_->header()->text(), QStringLiteral("✦ Fix grammar"));

    EXPECT_LE(r.as<ShortResultRow>(3)->value()->sizeHint().width(), int(ShortResultRow::kValueWidth));
    auto* longAdd = r.as<AddRow>(4);
    for (QLabel* label : {longAdd->value(), longAdd->detail()})
        EXPECT_LE(label->sizeHint().width(), int(AddRow::kTextWidth));
    EXPECT_LE(longAdd->label()->sizeHint().width(), int(AddRow::kLabelWidth));

    // Every control is named, pressable, and has no tooltip that Qt would read as markup.
    for (ResultRowView* row : r.rows.rows())
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
            EXPECT_FALSE(button->accessibleName().isEmpty());
            // A Qt tooltip has no format setting: text that looks like markup is rendered as such.
            // A tooltip that repeats outside text would need escaping to pass here.
            EXPECT_FALSE(Qt::mightBeRichText(button->toolTip())) << button->toolTip().toStdString();
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            // Both pointers can be null, and the next check goes through them. The press action is
            // what lets assistive tools work the button without a mouse.
            ASSERT_TRUE(a && a->actionInterface());
            EXPECT_TRUE(
                a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
}

TEST(ResultRows, RowsAreRedrawnInPlaceAndRemadeOnlyWhenTheirFormChanges) {
    Rows r({answer(QStringLiteral("first"), true, std::nullopt),
            line(QStringLiteral("KM"), QStringLiteral("1 km"))});
    // A QPointer turns null when its widget is destroyed, so the test can watch the old row go
    // without touching freed memory.
    QPointer<ResultRowView> long_ = r.row(0), brief = r.row(1);
    Chip* copy = chipTitled(long_, QStringLiteral("Copy"));
    r.bar().showResults(
        {answer(QStringLiteral("first and more"), true, std::nullopt),
         addable(RowKind{RowKind::Contact{}}, QStringLiteral("contact"), QStringLiteral("Ada"))},
        std::nullopt);
    r.draw();
    // Row 0 stays a long answer, so the widget and its Copy chip are the same objects with a new
    // value. Row 1 turns from short to addable and needs another widget.
    EXPECT_EQ(r.row(0), long_.data());
    EXPECT_EQ(chipTitled(long_, QStringLiteral("Copy")), copy);
    EXPECT_EQ(long_->row().value, QStringLiteral("first and more"));
    EXPECT_NE(r.row(1), brief.data());
    // The replaced row goes on the next turn, so a press still inside it finishes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return brief.isNull(); }));

    r.bar().showResults({}, std::nullopt);
    r.draw();
    EXPECT_TRUE(r.rows.rows().empty());
    EXPECT_TRUE(r.rows.isHidden());
}

TEST(ResultRows, AStreamingAnswerThatFillsTheBoxIsNotLaidOutAgainAsItGrows) {
    QString text;
    // The sentence with its space is 45 characters, so 445 repeats give 20,025. The first draw
    // takes 10,000 of them, already far more than the box shows, so the longer text begins with
    // the same visible part.
    while (text.size() < 20000)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    Rows r({answer(text.left(10000), true, std::nullopt)});
    const auto streaming = [](BarState& s) { s.streaming = true; };
    r.draw(streaming);
    auto* row = r.as<LongResultRow>(0);
    ASSERT_NE(row, nullptr);
    const QTextDocument& document = *row->box()->text()->document();
    const QString shown = document.toPlainText();
    // The revision grows when a document is modified. An unchanged number after the next draw
    // proves that the text was not set again, which equal text alone would not.
    const int revision = document.revision();
    EXPECT_EQ(lines(document), AnswerBox::kMaxLines);

    r.bar().showResults({answer(text, true, std::nullopt)}, std::nullopt);
    r.draw(streaming);
    EXPECT_EQ(document.revision(), revision);
    EXPECT_EQ(document.toPlainText(), shown);
    // Though the box is left alone, the row must still take the longer value, or Copy would give
    // the older, shorter answer.
    EXPECT_EQ(row->row().value, text);

    // A text that differs where it shows is laid out anew.
    r.bar().showResults({answer(QStringLiteral("A") + text, true, std::nullopt)}, std::nullopt);
    r.draw(streaming);
    // One letter in front shifts everything that shows, so keeping the old layout would be wrong
    // even though the text is again too long for the box.
    EXPECT_NE(document.revision(), revision);
    EXPECT_TRUE(document.toPlainText().startsWith(QStringLiteral("AThe quick")));
    EXPECT_EQ(lines(document), AnswerBox::kMaxLines);
}

TEST(ResultRows, TheAnswerIsSelectedWithTheMouseWithoutTakingTheKeyboard) {
    Rows r({answer(QStringLiteral("hello world and more"), true, std::nullopt)});
    r.rows.show();
    auto* row = r.as<LongResultRow>(0);
    ASSERT_NE(row, nullptr);
    QTextEdit* text = row->box()->text();
    EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
    // A text edit gets its mouse events through its viewport, so they are sent there and positions
    // are in its coordinates.
    QWidget* on = text->viewport();
    // Sent directly and handled before the call returns, so no waiting is needed. `button` is the
    // one that caused the event and `held` those down after it: a move has no cause but keeps left
    // held, and a release leaves none.
    const auto send = [on](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, on->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &event);
    };
    send(QEvent::MouseButtonPress, {1, 5}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {60, 5}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {60, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(text->textCursor().hasSelection());
    // The drag starts at the left edge, so whatever it covers must be the beginning of the answer.
    // How many letters fit in 60 pixels depends on the font, so no exact text is expected.
    EXPECT_TRUE(QStringLiteral("hello world and more").startsWith(text->textCursor().selectedText()));
    EXPECT_FALSE(text->hasFocus());
}
