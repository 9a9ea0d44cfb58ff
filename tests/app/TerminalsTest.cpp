// A terminal emulator is told by what its process holds, so that one missing from the list
// of known ids (xterm -class Scribe, Eterm, mlterm) still gets no copy chord.
#include "desktop/Terminals.h"

#include "desktop/Keystroke.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

TEST(Terminals, AProcessHoldingAPseudoTerminalMasterIsATerminal) {
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    struct Case {
        const char* name;
        qint64 pid;
        std::vector<const char*> descriptors; // where each one points
        bool terminal;
    };
    const Case cases[] = {
        {"xterm", 101, {"/dev/null", "socket:[123]", "/dev/ptmx"}, true},
        {"a devpts master", 102, {"/dev/pts/ptmx"}, true},
        {"a program run in a terminal holds only its slave", 103, {"/dev/pts/3", "/dev/pts/3"}, false},
        {"an editor", 104, {"/home/user/notes.txt", "anon_inode:[eventfd]"}, false},
        {"a process that is gone", 105, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.descriptors.empty()) {
            const QString fd = proc.filePath(QStringLiteral("%1/fd").arg(c.pid));
            ASSERT_TRUE(QDir().mkpath(fd));
            int n = 0;
            for (const char* target : c.descriptors)
                ASSERT_EQ(::symlink(target, QFile::encodeName(fd + "/" + QString::number(n++)).constData()),
                          0);
        }
        EXPECT_EQ(Terminals::holdsPtyMaster(c.pid, proc.path()), c.terminal);
    }
    EXPECT_FALSE(Terminals::holdsPtyMaster(0, proc.path()));
}

TEST(Terminals, TheRealProcFileSystemShowsAMasterThisProcessOpened) {
    EXPECT_FALSE(Terminals::holdsPtyMaster(getpid()));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    EXPECT_TRUE(Terminals::holdsPtyMaster(getpid()));
    EXPECT_TRUE(Terminals::isTerminal({QStringLiteral("scribe"), getpid()})) << "an unknown id";
    EXPECT_EQ(Terminals::front({QStringLiteral("scribe"), getpid()}), KeyMap::Front::selectionTerminal)
        << "an unknown terminal may have no clipboard paste key";
    EXPECT_EQ(Terminals::front({QStringLiteral("lxterminal"), getpid()}), KeyMap::Front::terminal);
    ::close(master);
    EXPECT_EQ(Terminals::front({QStringLiteral("debian-xterm"), 0}), KeyMap::Front::selectionTerminal);
    EXPECT_EQ(Terminals::front({QStringLiteral("mousepad"), getpid()}), KeyMap::Front::application);
    EXPECT_TRUE(Terminals::isTerminal({QStringLiteral("xterm"), 0})) << "the known ids stay a fast path";
    EXPECT_FALSE(Terminals::isTerminal({QStringLiteral("org.gnome.TextEditor"), getpid()}));
}

// A window whose process is not known here (another host's, or a pid that is not its
// maker) may be a terminal whatever it calls itself: no copy, cut or undo, and the paste
// that also reaches a terminal.
TEST(Terminals, AWindowWhoseProcessIsNotKnownHereIsTreatedAsATerminal) {
    for (const char* id : {"scribe", "org.gnome.TextEditor", "xterm", "lxterminal"}) {
        SCOPED_TRACE(id);
        const FrontApp elsewhere{QString::fromLatin1(id), getpid(), false};
        EXPECT_TRUE(Terminals::isTerminal(elsewhere));
        EXPECT_EQ(Terminals::front(elsewhere), KeyMap::Front::selectionTerminal);
        for (uint16_t key : {Keystroke::keyC, Keystroke::keyX, Keystroke::keyZ})
            EXPECT_FALSE(KeyMap::editingChord(key, Terminals::front(elsewhere))) << key;
    }
}

} // namespace
