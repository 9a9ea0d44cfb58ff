// The property-list reader taking a settings file someone else wrote: any bytes give a value
// or a one-line reason, never a crash, and a value that reads either cannot be written (a
// character XML cannot carry) or is written in a form that reads back the same.

#include <QByteArray>

#include "FuzzSupport.h"
#include "services/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Plist::Read read = Plist::read(bytes);
    if (!read.value) {
        FUZZ_CHECK(!read.error.isEmpty() && !read.error.contains(QLatin1Char('\n')));
        return 0;
    }
    const Plist::Written written = Plist::write(*read.value);
    if (!written.error.isEmpty()) return 0;
    const Plist::Read again = Plist::read(written.bytes);
    FUZZ_CHECK(again.value && *again.value == *read.value);
    return 0;
}
