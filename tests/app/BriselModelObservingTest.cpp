// What the model tells its observers: willChange before every assignment, changed once a
// new value is stored, and one updated per event-loop turn that changed anything.
#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include "ModelFakes.h"
#include "ModelNotices.h"
#include "model/LiveState.h"

namespace {

using Field = BriselModel::Field;

struct Observer : Notices {
    int updates = 0;

    explicit Observer(BriselModel& m) : Notices(m) {
        QObject::connect(&m, &BriselModel::updated, [this] { ++updates; });
    }
};

void turn() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(BriselModelObserving, ChangedOnlyForARealChangeAndAfterTheValueIsStored) {
    ModelRig rig;
    const auto m = rig.make();
    turn();
    Observer seen(*m);
    bool storedWhenTold = false;
    QObject::connect(m.get(), &BriselModel::settingChanged, [&](Setting s) {
        if (s == Setting::automatic) storedWhenTold = !m->automatic();
    });

    // The same values again: announced before, never as changed.
    m->setAutomatic(true);
    m->setHasHotKey(m->hasHotKey());
    m.bar().setPinned(false);
    m.claudeSessions().setSessions({});
    m.clipboardHistory().setClipSearch({});
    m->setSnippets(m->snippets());
    EXPECT_EQ(seen.before, (std::vector<Notice>{Setting::automatic, Field::hasHotKey, Field::pinned,
                                                Field::sessions, Field::clipSearch, Setting::snippets}));
    EXPECT_TRUE(seen.changed.empty());
    turn();
    EXPECT_EQ(seen.updates, 0);

    // New values: a setting, a field of the model, and fields the collaborators hold.
    m->setAutomatic(false);
    m->setHasCaptureKey(!m->hasCaptureKey());
    m.bar().setPinned(true);
    m.bar().setAskText(QStringLiteral("why?"));
    m.clipboardHistory().setClipSearch(QStringLiteral("invoice"));
    EXPECT_EQ(seen.changed, (std::vector<Notice>{Setting::automatic, Field::hasCaptureKey, Field::pinned,
                                                 Field::askText, Field::clipSearch}));
    EXPECT_TRUE(storedWhenTold);
    EXPECT_TRUE(m.bar().pinned());
    EXPECT_EQ(m.clipboardHistory().clipSearch(), QStringLiteral("invoice"));
}

TEST(BriselModelObserving, ManyChangesInOneTurnGiveOneUpdate) {
    ModelRig rig;
    const auto m = rig.make();
    turn();
    Observer seen(*m);

    for (int i = 0; i < 20; ++i)
        m->setSounds(i % 2 == 0);
    m->setSettingsPage(QStringLiteral("ai"));
    m->setHidden(Action::aiFix, QStringLiteral("code"), true);
    EXPECT_EQ(seen.updates, 0); // never inside the turn that changed it
    turn();
    EXPECT_EQ(seen.updates, 1);
    turn();
    EXPECT_EQ(seen.updates, 1);

    // A later turn's change is a new update; the loader's rewrite of the same values none.
    m->setSettingsPage(QStringLiteral("general"));
    turn();
    EXPECT_EQ(seen.updates, 2);
    m->loadSettings();
    turn();
    EXPECT_EQ(seen.updates, 2);
    EXPECT_GT(seen.before.size(), 40u); // still announced, one per setting
}

TEST(BriselModelObserving, AnUpdateIsDroppedWithTheModel) {
    ModelRig rig;
    auto m = rig.make();
    int updates = 0;
    QObject::connect(m.get(), &BriselModel::updated, [&] { ++updates; });
    m->setSounds(!m->sounds());
    m.reset();
    turn();
    EXPECT_EQ(updates, 0);
}

} // namespace

namespace {

// The live state tells its observers as the model does: changed only for a new value, and
// one update per turn however many fields changed in it.
TEST(LiveStateObserving, ChangedForNewValuesAndOneUpdatePerTurn) {
    LiveState live(LiveState::System{.trusted = true});
    using Field = LiveState::Field;
    std::vector<Field> changed;
    int updates = 0;
    QObject::connect(&live, &LiveState::changed, [&](Field f) { changed.push_back(f); });
    QObject::connect(&live, &LiveState::updated, [&] { ++updates; });

    live.setTrusted(true);
    live.setPausedUntil(std::nullopt);
    live.set({.trusted = true});
    turn();
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(updates, 0);

    live.setHasAPIKey(true);
    live.setUpdateMessage(QStringLiteral("Checking…"));
    live.set({.trusted = false, .opensAtLogin = true, .hookStatus = HookSetup::Status::installed});
    EXPECT_EQ(changed, (std::vector<Field>{Field::hasAPIKey, Field::updateMessage, Field::trusted,
                                           Field::hookStatus, Field::opensAtLogin}));
    EXPECT_EQ(updates, 0) << "never inside the turn that changed it";
    turn();
    EXPECT_EQ(updates, 1);
    turn();
    EXPECT_EQ(updates, 1);
    live.setHasAPIKey(false);
    turn();
    EXPECT_EQ(updates, 2);
}

} // namespace
