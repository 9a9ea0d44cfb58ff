// Runs a program to its exit and prints its wall time in nanoseconds and its peak resident
// memory in KB. A launcher this small starts the child from a small copy of itself, so the
// child's peak is its own (the kernel carries a forked parent's peak across exec).
// Usage: run INPUT PROGRAM ARGS... (INPUT "-" for none)
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(strcmp(argv[1], "-") ? argv[1] : "/dev/null", O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &b);
    printf("%lld %ld\n", (long long)(b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec),
           usage.ru_maxrss);
    return 0;
}
