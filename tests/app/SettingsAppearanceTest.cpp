// The Appearance page over the real model: each control writes its setting, and the
// preview is the bar drawn anew for each of its four settings, never a bar that acts.
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "bar/BarController.h"
#include "settings/AppearancePage.h"
#include "settings/Kit.h"

TEST(AppearancePage, ControlsWriteAndThePreviewFollows) {
    SettingsRig s;
    s.model->setSettingsPage(QStringLiteral("appearance"));
    SettingsWindow& w = s.open();
    auto* page = qobject_cast<AppearancePage*>(w.page(QStringLiteral("appearance")));
    ASSERT_TRUE(page);
    BarPreview* preview = page->preview();
    EXPECT_EQ(preview->identity(), QStringLiteral("darkbluetrueicons"));
    EXPECT_EQ(preview->builds(), 1);
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/appearance"));

    struct Step {
        std::function<void()> press;
        const char* identity;
    };
    const Step steps[] = {
        {[&] {
             s.find<Kit::Segmented>(QStringLiteral("barTheme"))->button(QStringLiteral("light"))->click();
         },
         "lightbluetrueicons"},
        {[&] { s.find<QAbstractButton>(QStringLiteral("accent-pink"))->click(); }, "lightpinktrueicons"},
        {[&] { s.find<QAbstractButton>(QStringLiteral("numberKeys"))->click(); }, "lightpinkfalseicons"},
        {[&] {
             s.find<Kit::Segmented>(QStringLiteral("buttonLabels"))->button(QStringLiteral("both"))->click();
         },
         "lightpinkfalseboth"},
    };
    int builds = preview->builds();
    for (const Step& step : steps) {
        step.press();
        s.settle();
        EXPECT_EQ(preview->identity(), QString::fromLatin1(step.identity));
        EXPECT_EQ(preview->builds(), ++builds) << step.identity;
    }
    EXPECT_EQ(s.rig.reread().text(QStringLiteral("accent")), QStringLiteral("pink"));
    // Sounds are not one of the four: the bar is not drawn again.
    s.find<QAbstractButton>(QStringLiteral("sounds"))->click();
    s.settle();
    EXPECT_TRUE(s.model->sounds());
    EXPECT_EQ(preview->builds(), builds);

    // A press on the preview reaches no bar.
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
    s.settle();
    EXPECT_FALSE(s.model.bar().state().has_value());
    EXPECT_TRUE(preview->findChildren<QWidget*>().isEmpty());
}
