// A fixture for annotate-run's tests: a program that leaves processes behind. It forks a
// child, which forks a grandchild in a session of its own; each writes its pid to the file
// argv[1] names, tells the program so through a pipe, then sleeps for at most 60 s. Once
// both have told, the program, with "wait", waits for its standard input; without it, it
// ends at once.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void writePid(const char* path) { std::ofstream(path, std::ios::app) << getpid() << "\n"; }

void leaveBehind(const char* path) {
    int told[2];
    if (pipe(told) != 0) {
        return;
    }
    if (fork() != 0) {
        char byte = 0;
        for (int count = 0; count < 2 && read(told[0], &byte, 1) == 1; ++count) {
        }
        return;
    }
    if (fork() == 0) {
        setsid();
    }
    writePid(path);
    const char byte = 1;
    if (write(told[1], &byte, 1) != 1) {
        _exit(1);
    }
    sleep(60);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    leaveBehind(argv[1]);
    std::cout << "left two processes behind\n";
    if (argc > 2 && std::strcmp(argv[2], "wait") == 0) {
        std::string line;
        std::getline(std::cin, line);
    }
}
