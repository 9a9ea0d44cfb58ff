// The one reader of desktop files: what counts as the entry's keys, and files that are no
// desktop entry (a FIFO planted at an application's name, a huge file) read as none at once.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "desktop/Applications.h"
#include "desktop/DesktopEntry.h"

namespace {

// Checks the parser on short texts and the reader on files it has to turn away. The first test
// parses one text for each row and looks up one key in the result. The second places a FIFO, an
// oversized file and a good one in the same applications folder and asks for each by its
// application's name, so the good one shows that the lookup itself works.
TEST(DesktopEntry, TheFirstGroupsKeysWithTheFormatsEscapesUndone) {
    const struct {
        const char* name;
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"plain", "[Desktop Entry]\nName=Editor\n", "Name", "Editor"},
        {"spaces around the sign", "[Desktop Entry]\nName = Editor \n", "Name", "Editor"},
        {"escapes", "[Desktop Entry]\nName=A\\sB\\tC\\\\D\n", "Name", "A B\tC\\D"},
        {"a comment is no key", "[Desktop Entry]\n#Name=Old\nName=New\n", "Name", "New"},
        {"the first value counts", "[Desktop Entry]\nName=One\nName=Two\n", "Name", "One"},
        {"a key before any group", "Name=Loose\n[Desktop Entry]\n", "Name", ""},
        {"another group first", "[Other]\nName=Else\n", "Name", ""},
        {"an action's keys", "[Desktop Entry]\nType=Application\n[Desktop Action new]\nName=New\n", "Name",
         ""},
        {"localised key", "[Desktop Entry]\nName[de]=Bearbeiter\n", "Name[de]", "Bearbeiter"},
        {"a value holding the sign", "[Desktop Entry]\nComment=Hidden=true\n", "Comment", "Hidden=true"},
        {"carriage returns", "[Desktop Entry]\r\nName=Editor\r\n", "Name", "Editor"},
        {"no final line break", "[Desktop Entry]\nName=Editor", "Name", "Editor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A key that was not taken gives a null string, which compares equal to an empty one, so
        // "" in the table stands for no such key.
        EXPECT_EQ(DesktopEntry::parse(c.text).value(QString::fromUtf8(c.key)), QString::fromUtf8(c.value));
    }
}

TEST(DesktopEntry, AFifoOrAHugeFileAtAnApplicationsNameIsNoEntry) {
    QTemporaryDir data;
    const QString apps = data.filePath("applications");
    ASSERT_TRUE(QDir().mkpath(apps));
    // Opened as a file, a FIFO with no writer would hold the caller for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(apps + "/org.example.Fifo.desktop").constData(), 0600), 0);
    EXPECT_EQ(Applications::desktopEntryName(QStringLiteral("org.example.Fifo"), {data.path()}), QString());
    EXPECT_FALSE(DesktopEntry::read(apps + "/org.example.Fifo.desktop"));

    QFile huge(apps + "/org.example.Huge.desktop");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("[Desktop Entry]\nName=Huge\n");
    // The filler is one long comment, so the entry before it stays well formed. With the group and
    // name lines in front, the file is over kMaxBytes and only its size can be the reason for
    // refusal.
    huge.write(QByteArray(DesktopEntry::kMaxBytes, '#'));
    // Closing flushes what QFile still buffers; the reader has to meet the full size.
    huge.close();
    EXPECT_EQ(Applications::desktopEntryName(QStringLiteral("org.example.Huge"), {data.path()}), QString());

    QFile fine(apps + "/org.example.Fine.desktop");
    ASSERT_TRUE(fine.open(QIODevice::WriteOnly));
    fine.write("[Desktop Entry]\nName=Fine\n");
    fine.close();
    // The same folder and the same call give a name here, so the empty names above were refusals
    // of those files.
    EXPECT_EQ(Applications::desktopEntryName(QStringLiteral("org.example.Fine"), {data.path()}), "Fine");
}

} // namespace
