// The settings widgets in each of their states, and against golden images.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <ctime>

#include <utime.h>

#include "Golden.h"
#include "settings/AppIndex.h"
#include "settings/Kit.h"
#include "settings/Theme.h"

namespace {

// A dark sheet the widgets are laid out on, as in the window.
class Sheet : public QWidget {
  public:
    Sheet() {
        QPalette p = palette();
        p.setColor(QPalette::Window, Theme::panel());
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
        setAutoFillBackground(true);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(16, 16, 16, 16);
        layout_->setSpacing(10);
        setFixedWidth(420);
    }
    template <class W> W* add(W* w) {
        layout_->addWidget(w, 0, Qt::AlignLeft);
        return w;
    }
    QWidget* wide(QWidget* w) {
        layout_->addWidget(w);
        return w;
    }
    QImage image() {
        // Wrapped labels: the height for this width, not the size hint's.
        resize(width(), layout_->totalHeightForWidth(width()));
        return grab().toImage();
    }

  private:
    QVBoxLayout* layout_;
};

void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(SettingsKit, CardDrawsDividersBetweenVisibleRowsOnly) {
    Kit::Card card;
    card.setFixedWidth(300);
    auto row = [] { return new Kit::Row(new Kit::RowText(QStringLiteral("Row"))); };
    Kit::Row* first = row();
    card.add(first);
    card.show();
    card.adjustSize();
    EXPECT_TRUE(card.dividers().empty());
    Kit::Row* second = row();
    Kit::Row* third = row();
    card.add(second);
    card.add(third);
    card.adjustSize();
    QCoreApplication::processEvents();
    ASSERT_EQ(card.dividers().size(), 2u);
    EXPECT_EQ(card.dividers()[0], second->geometry().top() - 1);
    EXPECT_EQ(card.dividers()[1], third->geometry().top() - 1);
    second->hide();
    card.adjustSize();
    EXPECT_EQ(card.dividers().size(), 1u);
    first->hide();
    EXPECT_TRUE(card.dividers().empty()) << "no divider above the first visible row";
    EXPECT_GE(third->minimumHeight(), 52);
}

TEST(SettingsKit, WidgetStates) {
    // A subtitle that is empty takes no line.
    Kit::RowText text(QStringLiteral("Title"), QString());
    EXPECT_TRUE(text.subtitleLabel()->isHidden());
    text.setSubtitle(QStringLiteral("More"));
    EXPECT_FALSE(text.subtitleLabel()->isHidden());
    // Outside text shows as itself.
    Kit::RowText markup(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(markup.titleLabel()->textFormat(), Qt::PlainText);

    // A switch flips on a press and says so; setOn shows a value and says nothing.
    Kit::Switch toggle(QStringLiteral("Sounds"));
    QSignalSpy flipped(&toggle, &QAbstractButton::toggled);
    toggle.click();
    ASSERT_EQ(flipped.size(), 1);
    EXPECT_TRUE(flipped[0][0].toBool());
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggle.knob(), 1.0) << "hidden: no animation runs";
    toggle.toggle(); // as a screen reader's toggle action does
    ASSERT_EQ(flipped.size(), 2);
    EXPECT_FALSE(flipped[1][0].toBool());
    EXPECT_EQ(toggle.knob(), 0.0);
    toggle.setOn(true);
    EXPECT_EQ(flipped.size(), 2);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggle.knob(), 1.0);
    toggle.setOn(false);
    EXPECT_EQ(flipped.size(), 2);
    EXPECT_FALSE(toggle.isOn());

    // A selection no option has selects none; a press says which, also when selected.
    Kit::Segmented choice(
        {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}},
        QStringLiteral("Choice"));
    QSignalSpy chosen(&choice, &Kit::Segmented::chosen);
    choice.setSelection(QStringLiteral("zzz"));
    EXPECT_FALSE(choice.button(QStringLiteral("a"))->isChecked());
    EXPECT_FALSE(choice.button(QStringLiteral("b"))->isChecked());
    choice.setSelection(QStringLiteral("a"));
    choice.button(QStringLiteral("a"))->click();
    choice.button(QStringLiteral("b"))->click();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1][0].toString(), QStringLiteral("b"));
    EXPECT_TRUE(choice.button(QStringLiteral("a"))->isChecked()) << "the page moves the selection";

    // A disabled pill does nothing.
    Kit::Pill pill(QStringLiteral("Remove"), Kit::PillKind::danger);
    QSignalSpy pressed(&pill, &QAbstractButton::clicked);
    pill.setEnabled(false);
    pill.click();
    EXPECT_EQ(pressed.size(), 0);
    pill.setEnabled(true);
    pill.click();
    EXPECT_EQ(pressed.size(), 1);

    // One cap per key, read as the keys joined; a long name widens its cap.
    Kit::KeyCaps caps(QStringList{"⌃", "M"});
    EXPECT_EQ(caps.caps().size(), 2);
    EXPECT_EQ(caps.sizeHint().width(), 2 * 24 + 4);
    caps.setKeys({"Ctrl", "Alt", "Super", "M"});
    EXPECT_EQ(caps.caps().size(), 4);
    EXPECT_EQ(caps.accessibleName(), QStringLiteral("Ctrl+Alt+Super+M"));
    EXPECT_GT(caps.sizeHint().width(), 4 * 24 + 3 * 4);

    // A long value shrinks to half size, no further.
    Kit::Tile tile(QStringLiteral("12"), QStringLiteral("actions"));
    tile.resize(140, 68);
    EXPECT_EQ(tile.valuePoints(), 24);
    tile.setValue(QStringLiteral("A very long most used action name"));
    EXPECT_EQ(tile.valuePoints(), 12);
    tile.setValue(QStringLiteral("Summarize"));
    EXPECT_GT(tile.valuePoints(), 12);
    EXPECT_LT(tile.valuePoints(), 24);

    // The field never takes a new text while the user edits it.
    Kit::DarkField field(QStringLiteral("Vault"), QStringLiteral("Vault"));
    field.showText(QStringLiteral("Notes"));
    EXPECT_EQ(field.text(), QStringLiteral("Notes"));
    field.show();
    field.activateWindow();
    field.setFocus();
    if (QTest::qWaitFor([&] { return field.hasFocus(); }, 2000)) {
        field.setCursorPosition(2);
        field.showText(QStringLiteral("Other"));
        EXPECT_EQ(field.text(), QStringLiteral("Notes"));
        EXPECT_EQ(field.cursorPosition(), 2);
    }
}

TEST(SettingsKit, AppLabelReadsTheDesktopEntries) {
    QTemporaryDir data;
    QDir().mkpath(data.path() + QStringLiteral("/applications/kde"));
    write(data.path() + QStringLiteral("/applications/org.example.Editor.desktop"),
          "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nIcon=" +
              QByteArray(BRISEL_FIXTURES) + "/golden/logo-mono-32.png\n[Desktop Action new]\nName=New\n");
    write(data.path() + QStringLiteral("/applications/kde/tool.desktop"),
          "[Desktop Entry]\nName=<b>Tool</b>\nType=Application\n");
    write(data.path() + QStringLiteral("/applications/link.desktop"),
          "[Desktop Entry]\nType=Link\nName=Site\n");

    AppIndex english({data.path()}, QStringLiteral("en_US"));
    AppIndex german({data.path()}, QStringLiteral("de_AT"));
    EXPECT_EQ(german.find(QStringLiteral("org.example.Editor"))->name, QStringLiteral("Bearbeiter"));
    EXPECT_FALSE(english.find(QStringLiteral("link"))) << "not an application";

    Kit::AppLabel editor(english, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(editor.name(), QStringLiteral("Editor"));
    EXPECT_TRUE(editor.hasIcon());
    Kit::AppLabel tool(english, QStringLiteral("kde-tool"));
    EXPECT_EQ(tool.name(), QStringLiteral("<b>Tool</b>"));
    EXPECT_FALSE(tool.hasIcon());
    Kit::AppLabel missing(english, QStringLiteral("com.example.gone"));
    EXPECT_EQ(missing.name(), QStringLiteral("com.example.gone"));
    EXPECT_FALSE(missing.hasIcon());

    // Read again only once a folder changed.
    write(data.path() + QStringLiteral("/applications/kde/new.desktop"),
          "[Desktop Entry]\nType=Application\nName=New\n");
    // Later than the reading, whatever the file system's clock granularity.
    const struct utimbuf later { ::time(nullptr) + 5, ::time(nullptr) + 5 };
    ASSERT_EQ(
        ::utime(QFile::encodeName(data.path() + QStringLiteral("/applications/kde")).constData(), &later), 0);
    english.refresh();
    ASSERT_TRUE(english.find(QStringLiteral("kde-new")));
    EXPECT_EQ(english.size(), 3u);
}

TEST(SettingsKit, ANoteOfOursShowsItsEmphasisAndOneFromOutsideItsMarks) {
    const QString marked = QStringLiteral("Turn on **Accessibility** in *Settings*.");
    const QString words = QStringLiteral("Turn on Accessibility in Settings.");
    Kit::Note ours(marked, false, nullptr, Kit::Note::Form::markdown);
    Kit::Note outside(marked);
    Kit::Note plain(words);
    for (Kit::Note* note : {&ours, &outside, &plain}) {
        note->resize(600, 60);
        note->show();
    }
    QCoreApplication::processEvents();
    // The marks are not read aloud, nor drawn; the words are, in their weight.
    EXPECT_EQ(ours.accessibleName(), words);
    EXPECT_EQ(outside.accessibleName(), marked);
    EXPECT_LT(ours.label()->sizeHint().width(), outside.label()->sizeHint().width());
    EXPECT_NE(ours.grab().toImage(), plain.grab().toImage());
    // A text set later keeps the note's form.
    ours.setText(QStringLiteral("Now *this*."));
    EXPECT_EQ(ours.accessibleName(), QStringLiteral("Now this."));
    outside.setText(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(outside.label()->textFormat(), Qt::PlainText);
}

TEST(SettingsKit, Goldens) {
    Sheet sheet;
    sheet.add(Kit::title(QStringLiteral("Title")));
    sheet.add(Kit::subtitle(QStringLiteral("A subtitle.")));
    sheet.add(Kit::heading(QStringLiteral("Heading")));
    sheet.wide(new Kit::Note(
        QStringLiteral("A note that says something about the card above it, long enough to wrap.")));
    sheet.wide(new Kit::Note(QStringLiteral("A warning note."), true));
    auto* card = new Kit::Card;
    auto* on = new Kit::Switch(QStringLiteral("On"));
    on->setOn(true);
    auto* r1 = new Kit::Row(
        new Kit::RowText(QStringLiteral("A switch that is on"), QStringLiteral("With a subtitle.")));
    r1->addTrailing(on);
    card->add(r1);
    auto* r2 = new Kit::Row(new Kit::RowText(QStringLiteral("A switch that is off")));
    r2->addTrailing(new Kit::Switch(QStringLiteral("Off")));
    card->add(r2);
    auto* warned = new Kit::RowText(QStringLiteral("Keys"), QStringLiteral("Click to change."));
    warned->setWarning(QStringLiteral("A warning line."));
    auto* r3 = new Kit::Row(warned);
    r3->addTrailing(new Kit::KeyCaps({"Ctrl", "Alt", "Super", "M"}));
    card->add(r3);
    sheet.wide(card);
    auto* segmented = new Kit::Segmented({{QStringLiteral("a"), QStringLiteral("Google")},
                                          {QStringLiteral("b"), QStringLiteral("DuckDuckGo")},
                                          {QStringLiteral("c"), QStringLiteral("Bing")}},
                                         QStringLiteral("Engines"));
    segmented->setSelection(QStringLiteral("b"));
    sheet.add(segmented);
    auto* none = new Kit::Segmented(
        {{QStringLiteral("a"), QStringLiteral("One")}, {QStringLiteral("b"), QStringLiteral("Two")}},
        QStringLiteral("None"));
    sheet.add(none);
    auto* pills = new QWidget;
    auto* pl = new QHBoxLayout(pills);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new Kit::Pill(QStringLiteral("Plain"), Kit::PillKind::plain));
    pl->addWidget(new Kit::Pill(QStringLiteral("Go"), Kit::PillKind::go));
    pl->addWidget(new Kit::Pill(QStringLiteral("Danger"), Kit::PillKind::danger));
    auto* disabled = new Kit::Pill(QStringLiteral("Disabled"), Kit::PillKind::go);
    disabled->setEnabled(false);
    pl->addWidget(disabled);
    pl->addStretch(1);
    sheet.wide(pills);
    auto* tiles = new QWidget;
    auto* tl = new QHBoxLayout(tiles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(new Kit::Tile(QStringLiteral("42"), QStringLiteral("actions")));
    tl->addWidget(new Kit::Tile(QStringLiteral("Summarize everything"), QStringLiteral("most used")));
    sheet.wide(tiles);
    auto* field = new Kit::DarkField(QStringLiteral("Placeholder"), QStringLiteral("Field"));
    sheet.wide(field);
    auto* mono = new Kit::DarkField(QStringLiteral("mono"), QStringLiteral("Mono"), true);
    mono->setText(QStringLiteral("sk-ant-…"));
    sheet.wide(mono);
    Golden::expectMatches(sheet.image(), QStringLiteral("settings/kit"));
}
