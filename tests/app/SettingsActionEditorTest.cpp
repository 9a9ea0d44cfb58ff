// The chain editor of a custom action.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Golden.h"
#include "settings/ActionEditor.h"
#include "settings/Theme.h"

namespace {

// Finds an entry by its exact title and gives nullptr if there is none. The tests trigger the
// result at once, so they must pass a title the menu holds.
QAction* item(QToolButton* menu, const QString& title) {
    for (QAction* a : menu->menu()->actions())
        if (a->text() == title) return a;
    return nullptr;
}

QAbstractButton* chip(ChainEditor& editor, int index) {
    // Chips are found by object name, counted from 0 along the chain. Look one up again after the
    // chain changes, since its number may then belong to another step.
    return editor.findChild<QAbstractButton*>(QStringLiteral("step-%1").arg(index));
}

} // namespace

TEST(ChainEditor, StepsAndFinish) {
    CustomAction custom("Formal");
    ChainEditor editor(custom);
    std::vector<CustomAction> edits;
    // Keeps a copy of every action reported, so both the number of edits and the latest state can
    // be checked.
    QObject::connect(&editor, &ChainEditor::edited, [&](const CustomAction& c) { edits.push_back(c); });
    EXPECT_TRUE(editor.chips().isEmpty());
    EXPECT_EQ(editor.finishMenu()->text(), QStringLiteral("Show"));
    EXPECT_EQ(editor.stepMenu()->text(), QStringLiteral("+ Step"));

    QStringList offered;
    for (QAction* a : editor.stepMenu()->menu()->actions())
        offered << a->text();
    // Compares the order too, so a step added to or moved within the menu needs a change here.
    EXPECT_EQ(offered, (QStringList{"Fix grammar", "Rewrite", "Shorter", "Translate", "Summarize",
                                    "Bullet points", "Uppercase", "lower", "Title Case", "Trim spaces"}));

    // The same step twice; removing the first leaves the second.
    item(editor.stepMenu(), QStringLiteral("Shorter"))->trigger();
    item(editor.stepMenu(), QStringLiteral("Fix grammar"))->trigger();
    item(editor.stepMenu(), QStringLiteral("Shorter"))->trigger();
    EXPECT_EQ(editor.chips(), (QStringList{"→ Shorter  ✕", "→ Fix grammar  ✕", "→ Shorter  ✕"}));
    EXPECT_EQ(chip(editor, 0)->toolTip(), QStringLiteral("Remove this step"));
    EXPECT_EQ(chip(editor, 0)->accessibleName(), QStringLiteral("Remove step Shorter"));
    chip(editor, 0)->click();
    // Lets events posted by the click run before the edits are counted.
    QCoreApplication::processEvents();
    // Three steps added and one removed make 4 edits. The assertion also guards the calls to
    // back() below.
    ASSERT_EQ(edits.size(), 4u);
    // Removing index 0 from Shorter, Fix grammar, Shorter leaves the last two. Removal by id would
    // have taken both copies of Shorter.
    EXPECT_EQ(edits.back().steps, (std::vector<std::string>{"aiFix", "aiShorter"}));
    // An edit keeps the id, so it still refers to the same custom action.
    EXPECT_EQ(edits.back().id, custom.id);

    item(editor.finishMenu(), QStringLiteral("Copy"))->trigger();
    EXPECT_EQ(editor.finishMenu()->text(), QStringLiteral("Copy"));
    EXPECT_EQ(editor.finishMenu()->accessibleName(), QStringLiteral("Then: Copy"));
    EXPECT_EQ(edits.back().finish, CustomAction::Finish::copy);
}

TEST(ChainEditor, AStoredStepThatNamesNoActionShowsAsStored) {
    // Known ids appear under their titles, such as "upper" as Uppercase. The middle one matches no
    // action, and its markup must appear as plain characters.
    ChainEditor editor(CustomAction("Odd", "", {"aiFix", "<b>gone</b>", "upper"}));
    EXPECT_EQ(editor.chips(), (QStringList{"→ Fix grammar  ✕", "→ <b>gone</b>  ✕", "→ Uppercase  ✕"}));
    std::vector<std::string> steps;
    QObject::connect(&editor, &ChainEditor::edited, [&](const CustomAction& c) { steps = c.steps; });
    // An unknown step can be removed like any other, and its neighbours keep their order.
    chip(editor, 1)->click();
    EXPECT_EQ(steps, (std::vector<std::string>{"aiFix", "upper"}));
    // A redraw with the same chain keeps the chips; another chain replaces them.
    QAbstractButton* kept = chip(editor, 0);
    // Sets the chain the editor already has; comparing pointers then shows that the chip was kept,
    // not rebuilt with the same text.
    editor.setAction(editor.action());
    EXPECT_EQ(chip(editor, 0), kept);
    // A fixed width and the hinted height give the picture a set size to compare with the stored
    // one.
    editor.resize(560, editor.sizeHint().height());
    Golden::expectMatches(editor.grab().toImage(), QStringLiteral("settings/chain-editor"));
}

TEST(ChainEditor, ItsMenusAreDarkLikeTheWindow) {
    CustomAction custom("Formal");
    ChainEditor editor(custom);
    // Both menus are checked because a menu is a window of its own, and Qt does not by default
    // pass a parent's palette on to child windows.
    for (QToolButton* button : {editor.stepMenu(), editor.finishMenu()}) {
        QMenu* menu = button->menu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->palette().color(QPalette::Window), Theme::window()) << button->text().toStdString();
        EXPECT_EQ(menu->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
}
