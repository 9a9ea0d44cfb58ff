#include <cstdio>

int main() {
    std::puts("Brisel: the application is not built yet.");
    return 1;
}
