// The Clipboard page over the real model and settings store.
#include <QAbstractButton>

#include <gtest/gtest.h>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "services/NotionKey.h"
#include "settings/ClipboardPage.h"
#include "settings/Kit.h"

namespace {

// Makes a clip with a fresh id, so two clips with equal text still differ. No text stands for an
// image. The age is in seconds back from a fixed moment: age 3 gives 1'779'999'997, so a larger
// age is an older clip.
Clip clip(std::optional<QString> text, bool pinned, int age = 0) {
    return Clip{QString::fromStdString(Records::newUuid()), std::move(text), std::nullopt, pinned,
                Instants::fromUnixSeconds(1'780'000'000 - age)};
}

// Reads the pins back from the store instead of the model. A missing key and data that will not
// decode both give an empty list. The view passed to decodeList points into data, which lives
// until the return.
std::vector<Clip> storedPins(const SettingsStore& store) {
    const auto data = store.data(QStringLiteral("pinnedClips"));
    if (!data) return {};
    return Clip::decodeList(std::string_view(data->constData(), size_t(data->size()))).valueOr({});
}

// Adds the Clipboard page to the rig. The page pointer stays null until show() has run, and
// passing false for load lets a test change the store before the model reads it.
struct ClipboardRig : SettingsRig {
    ClipboardPage* page = nullptr;
    explicit ClipboardRig(bool load = true) : SettingsRig(load) {}
    void show() {
        model->setSettingsPage(QStringLiteral("clipboard"));
        open();
        page = qobject_cast<ClipboardPage*>(window->page(QStringLiteral("clipboard")));
    }
};

} // namespace

TEST(ClipboardPage, CountAndLastLines) {
    EXPECT_EQ(ClipboardPage::countLine({clip(QStringLiteral("a"), false)}), QStringLiteral("1 copies"));
    std::vector<Clip> twelve;
    // Only i = 0 and i = 1 are pinned, which gives the 2 in the expected line. The single clip
    // above has no pin, and there the pinned part is left out.
    for (int i = 0; i < 12; ++i)
        twelve.push_back(clip(QStringLiteral("x"), i < 2));
    EXPECT_EQ(ClipboardPage::countLine(twelve), QStringLiteral("12 copies, 2 pinned"));

    struct Case {
        const char* name;
        std::optional<QString> text;
        QString last;
    };
    // With "bc" added the text has 62 characters and must be cut to exactly these 60, with no
    // ellipsis.
    const QString sixty(60, QLatin1Char('a'));
    // One visible character made of three emoji and two joiners, which is 8 UTF-16 units. After 59
    // letters it is the 60th character although the string is then 67 units long, so a cut by
    // units would split it.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const Case cases[] = {
        {"an image", std::nullopt, QStringLiteral("Last: Image")},
        {"three lines", QStringLiteral("one\ntwo\nthree"), QStringLiteral("Last: one ⏎ two ⏎ three")},
        {"cut after 60", sixty + QStringLiteral("bc"), QStringLiteral("Last: ") + sixty},
        {"an emoji at the cut stays whole", QString(59, QLatin1Char('a')) + family + QStringLiteral("z"),
         QStringLiteral("Last: ") + QString(59, QLatin1Char('a')) + family},
        {"markup stays text", QStringLiteral("<b>x</b>"), QStringLiteral("Last: <b>x</b>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardPage::lastLine(clip(c.text, false)), c.last) << c.name;
}

TEST(ClipboardPage, ClearAndUnpinAllOnTheStoredFile) {
    ClipboardRig s;
    std::vector<Clip> clips;
    // Clips 1 and 4 are pinned, away from both ends, so what survives the clear cannot be
    // explained by position. Each clip is a second older than the one before.
    for (int i = 0; i < 7; ++i)
        clips.push_back(clip(QStringLiteral("clip %1").arg(i), i == 1 || i == 4, i));
    s.model->setClips(clips);
    s.show();
    auto* clear = s.find<QAbstractButton>(QStringLiteral("clearClips"));
    auto* unpin = s.find<QAbstractButton>(QStringLiteral("unpinAll"));
    auto* row = s.find<Kit::Row>(QStringLiteral("row-clips"));
    ASSERT_TRUE(clear && unpin && row);
    EXPECT_FALSE(unpin->isHidden());
    clear->click();
    s.settle();
    ASSERT_EQ(s.model->clips().size(), 2u);
    // Compared by id: the pinned clips themselves must survive, in their earlier order.
    EXPECT_EQ(s.model->clips()[0].id, clips[1].id);
    EXPECT_EQ(s.model->clips()[1].id, clips[4].id);
    EXPECT_EQ(qobject_cast<Kit::RowText*>(row->leading())->title(), QStringLiteral("2 copies, 2 pinned"));
    EXPECT_EQ(storedPins(s.rig.reread()).size(), 2u);
    unpin->click();
    s.settle();
    // Unpinning changes the flag and empties the stored pins but keeps both clips in the list.
    // With nothing pinned any more, the next clear takes them too.
    EXPECT_EQ(s.model->clips().size(), 2u) << "no clip removed";
    EXPECT_TRUE(storedPins(s.rig.reread()).empty());
    EXPECT_TRUE(unpin->isHidden());
    clear->click();
    s.settle();
    EXPECT_TRUE(row->isHidden()) << "no count row without clips";
}

TEST(ClipboardPage, SnippetFieldsWriteByIdAfterAPause) {
    // The rig starts unloaded so the stored snippets can be removed first. After loading, the list
    // is also set to empty, so the test starts from zero rows whatever loading brought in.
    ClipboardRig s(false);
    s.rig.store.remove(QStringLiteral("snippets"));
    s.model->loadSettings();
    s.model->setSnippets({});
    s.show();
    auto* add = s.find<QAbstractButton>(QStringLiteral("addSnippet"));
    add->click();
    s.settle();
    add->click();
    s.settle();
    ASSERT_EQ(s.page->snippetRows().size(), 2u);
    // The ids are copied now because row positions shift once the first row is removed.
    const std::string first = s.page->snippetRows()[0], second = s.page->snippetRows()[1];
    EXPECT_EQ(s.find<Kit::DarkField>(QStringLiteral("trigger-") + QString::fromStdString(first))->text(),
              QStringLiteral(";"));

    // Typing in the second row, then removing the first: the edit stays with its snippet.
    auto* text = s.find<Kit::DarkField>(QStringLiteral("text-") + QString::fromStdString(second));
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("Kind regards"));
    // Finds the stored text by id. It returns an empty string when the key is missing, and
    // "(gone)" when the list holds no such id, so a lost snippet cannot pass for an empty one.
    const auto storedText = [&]() -> std::string {
        const auto data = s.rig.reread().data(QStringLiteral("snippets"));
        if (!data) return {};
        const auto list = Snippet::decodeList(std::string_view(data->constData(), size_t(data->size())));
        for (const Snippet& sn : list.valueOr({}))
            if (sn.id == second) return sn.text;
        return "(gone)";
    };
    EXPECT_EQ(storedText(), "") << "not written at every keystroke";
    // Removing another row while the edit is still waiting must not lose it or give it to the
    // wrong snippet. The second snippet moves from index 1 to 0 here, so a write by index would
    // miss it.
    s.find<QAbstractButton>(QStringLiteral("removeSnippet-") + QString::fromStdString(first))->click();
    s.settle();
    ASSERT_EQ(s.page->snippetRows(), std::vector<std::string>{second});
    ASSERT_EQ(s.model->snippets().size(), 1u);
    EXPECT_EQ(s.model->snippets()[0].text, "Kind regards");
    EXPECT_EQ(storedText(), "Kind regards");
    // The same widget, not just an equal one: rebuilding the row would take away the focus and the
    // cursor while the user types.
    EXPECT_EQ(s.find<Kit::DarkField>(QStringLiteral("text-") + QString::fromStdString(second)), text)
        << "the row typed in is kept";

    // A pause stores; so does hiding the window.
    QTest::keyClicks(text, QStringLiteral("!"));
    EXPECT_EQ(storedText(), "Kind regards");
    // Returns as soon as the text is stored; the five seconds are only the limit on a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedText() == "Kind regards!"; }, 5000));
    QTest::keyClicks(text, QStringLiteral("?"));
    EXPECT_EQ(text->text(), QStringLiteral("Kind regards!?"));
    // Closed before the pause can run out, and the store is read with no wait after it, so closing
    // itself has to write the pending text.
    s.window->close();
    EXPECT_EQ(storedText(), "Kind regards!?");
}

TEST(ClipboardPage, NoteAndToDoTargetsAndTheNotionToken) {
    ClipboardRig s;
    s.show();
    auto* notes = s.find<Kit::Segmented>(QStringLiteral("notesTarget"));
    auto* tasks = s.find<Kit::Segmented>(QStringLiteral("taskTarget"));
    ASSERT_TRUE(notes && tasks);
    EXPECT_EQ(notes->selection(), QStringLiteral("markdown"));
    notes->button(QStringLiteral("obsidian"))->click();
    s.settle();
    EXPECT_EQ(s.rig.reread().text(QStringLiteral("notesTarget")), QStringLiteral("obsidian"));
    // The vault field belongs to the Obsidian choice alone, so it must show now and go again when
    // Notion is chosen.
    auto* vault = s.find<Kit::DarkField>(QStringLiteral("obsidianVault"));
    EXPECT_TRUE(vault->isVisibleTo(s.window.get()));
    notes->button(QStringLiteral("notion"))->click();
    s.settle();
    EXPECT_FALSE(vault->isVisibleTo(s.window.get()));
    auto* paste = s.find<Kit::Pill>(QStringLiteral("pasteNotionToken"));
    auto* remove = s.find<QAbstractButton>(QStringLiteral("removeNotionToken"));
    EXPECT_TRUE(paste->isVisibleTo(s.window.get()));
    EXPECT_EQ(paste->text(), QStringLiteral("Paste token"));
    EXPECT_TRUE(remove->isHidden());

    // Values these lists do not offer: nothing chosen, and they keep their stored form.
    s.model->setNotesTarget(NotesTarget::appleNotes);
    s.model->setTaskTarget(TaskTarget::things);
    s.settle();
    for (const QString& v :
         {QStringLiteral("markdown"), QStringLiteral("obsidian"), QStringLiteral("notion")})
        EXPECT_FALSE(notes->button(v)->isChecked());
    for (const QString& v : {QStringLiteral("reminders"), QStringLiteral("todoist")})
        EXPECT_FALSE(tasks->button(v)->isChecked());
    // A selection that shows nothing must not be written back: the stored value stays "things"
    // until the user presses a segment.
    EXPECT_EQ(s.rig.reread().text(QStringLiteral("taskTarget")), QStringLiteral("things"));
    tasks->button(QStringLiteral("todoist"))->click();
    s.settle();
    EXPECT_EQ(s.rig.reread().text(QStringLiteral("taskTarget")), QStringLiteral("todoist"));

    // A keyring that will not delete: the page says so and still shows the token.
    s.model->setNotesTarget(NotesTarget::notion);
    // The token is put straight into the fake keyring, so the live flag has to be set by hand for
    // the page to know of it.
    s.rig.secrets.items[QString::fromLatin1(NotionKey::kAccount)] = QStringLiteral("ntn_secret");
    s.model.live().setHasNotionKey(true);
    s.settle();
    EXPECT_EQ(paste->text(), QStringLiteral("Replace"));
    EXPECT_EQ(paste->kind(), Kit::PillKind::plain);
    ASSERT_FALSE(remove->isHidden());
    s.rig.secrets.failRemoves = true;
    remove->click();
    // The removal finishes later, so the test waits for its message. A failed removal must leave
    // the flag and the button alone, or the user could not try again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.model.commands().notesMessage().has_value(); }, 5000));
    s.settle();
    EXPECT_EQ(*s.model.commands().notesMessage(), QStringLiteral("Could not remove the key."));
    EXPECT_TRUE(s.model.live().hasNotionKey());
    EXPECT_FALSE(remove->isHidden());
    s.rig.secrets.failRemoves = false;
    remove->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.model.live().hasNotionKey(); }, 5000));
    s.settle();
    // Success also clears the earlier failure message, which would otherwise contradict the page.
    EXPECT_FALSE(s.model.commands().notesMessage());
    EXPECT_EQ(paste->text(), QStringLiteral("Paste token"));
    EXPECT_TRUE(remove->isHidden());
    EXPECT_FALSE(s.rig.secrets.items.contains(QString::fromLatin1(NotionKey::kAccount)));
    Golden::expectMatches(s.window->grab().toImage(), QStringLiteral("settings/clipboard"));
}
