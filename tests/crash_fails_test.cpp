// Crashes with an access violation: the test passes only if the crash fails the program.
int main() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
