// The settings' choice buttons (segments, accent swatches, provider cards) driven the way a
// screen reader drives them: its toggle asks as a click does, and the model decides what
// shows as chosen.
#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

#include "SettingsTestRig.h"
#include "settings/Kit.h"

namespace {

// The action a screen reader offers for a checkable button, done through Qt's bridge.
bool toggleAsAScreenReader(QWidget* button) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    if (!accessible || !accessible->actionInterface()) return false;
    QAccessibleActionInterface* actions = accessible->actionInterface();
    if (!actions->actionNames().contains(QAccessibleActionInterface::toggleAction())) return false;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}

} // namespace

TEST(ChoiceButtons, AScreenReadersToggleIsAPressAndTheModelDecides) {
    struct Case {
        const char* page;
        const char* button;
        std::function<bool(const BriselModel&)> took;
    };
    const Case cases[] = {
        {"appearance", "option-light", [](const BriselModel& m) { return m.barTheme() == BarTheme::light; }},
        {"appearance", "accent-pink", [](const BriselModel& m) { return m.accent() == AccentChoice::pink; }},
        {"ai", "provider-apiKey", [](const BriselModel& m) { return m.aiProvider() == AIProvider::apiKey; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        SettingsRig s;
        s.model->setSettingsPage(QString::fromLatin1(c.page));
        s.open();
        auto* button = s.find<Kit::ChoiceButton>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        ASSERT_FALSE(button->isChecked());
        ASSERT_FALSE(c.took(*s.model));
        ASSERT_TRUE(toggleAsAScreenReader(button));
        s.settle();
        EXPECT_TRUE(c.took(*s.model));
        EXPECT_TRUE(button->isChecked());
        // Toggling the choice already made unchooses nothing.
        ASSERT_TRUE(toggleAsAScreenReader(button));
        s.settle();
        EXPECT_TRUE(c.took(*s.model));
        EXPECT_TRUE(button->isChecked());
    }
}

TEST(ChoiceButtons, ASegmentShowsOnlyWhatItIsToldAndEveryPressAsks) {
    Kit::Segmented control(
        {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}},
        QStringLiteral("Letters"));
    QStringList asked;
    QObject::connect(&control, &Kit::Segmented::chosen, [&](const QString& v) { asked << v; });
    control.setSelection(QStringLiteral("a"));
    EXPECT_TRUE(asked.isEmpty()) << "showing a selection asks for nothing";
    control.button(QStringLiteral("b"))->click();
    ASSERT_TRUE(toggleAsAScreenReader(control.button(QStringLiteral("b"))));
    ASSERT_TRUE(toggleAsAScreenReader(control.button(QStringLiteral("a"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("a")}));
    // Nobody answered: "a" is still the one shown.
    EXPECT_TRUE(control.button(QStringLiteral("a"))->isChecked());
    EXPECT_FALSE(control.button(QStringLiteral("b"))->isChecked());
}
