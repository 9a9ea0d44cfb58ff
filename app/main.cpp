#include <malloc.h>

#include "shell/Entry.h"

int main(int argc, char** argv) {
    // glibc gives each thread that allocates its own heap and keeps what was freed in it:
    // the pool threads that read copied pictures would hold a hundred megabytes between
    // copies. Two heaps keep that near what the history holds.
    ::mallopt(M_ARENA_MAX, 2);
    return Entry::main(argc, argv);
}
