#include <malloc.h>

#include "shell/Entry.h"

int main(int argc, char** argv) {
    // glibc gives each thread that allocates its own heap and keeps what was freed in it:
    // the pool threads that read copied pictures would hold a hundred megabytes between
    // copies. Two heaps keep that near what the history holds.
    ::mallopt(M_ARENA_MAX, 2);
    // A fixed threshold: blocks of a megabyte or more are mapped on their own, so a buffer
    // that grows while a large picture is read moves without a copy, and goes back to the
    // system when freed. glibc's moving threshold would put them in the heap after the
    // first large free, where each growth copies (a 40 MB read peaked at twice its size).
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    return Entry::main(argc, argv);
}
