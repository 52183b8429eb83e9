// A fixture for annotate-run's tests: the ways a C++ program writes to
// standard output, one statement each, every one writing a word that its own
// source line holds, so that a test can tell which statement wrote what.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

// The C library's output functions, called as a learner calls them, are what
// this fixture is for: their variadic forms and unchecked results included.
// NOLINTBEGIN(cppcoreguidelines-pro-type-vararg,cert-err33-c)
namespace {

void writeThroughAFunction() { std::fputs("fputs\n", stdout); }

// Writes nothing: what its caller writes after it returns is the caller's.
int twice(int number) { return 2 * number; }

}  // namespace

int main() {
    errno = 0;
    std::cout << "cout\n";
    // The recorder works after each write: what it does must not show in errno.
    const int errnoAfterTheFirstWrite = errno;
    std::cout << "endl" << std::endl;
    std::printf("%s %d\n", "printf", 1);
    std::puts("puts");
    std::putchar('!');
    std::putchar('\n');
    writeThroughAFunction();
    std::cout << "twice " << twice(21) << '\n';
    std::fwrite("fwrite\n", 1, 7, stdout);
    std::fprintf(stdout, "%s\n", "fprintf");
    // The writes below go straight to the file descriptor, past stdout's buffer.
    std::fflush(stdout);
    dprintf(STDOUT_FILENO, "%s\n", "dprintf");
    const ssize_t written = write(STDOUT_FILENO, "write\n", 6);
    std::cerr << "cerr\n";
    const ssize_t refused = write(-1, "x", 1);
    const int errnoAfterARefusedWrite = errno;
    std::cout << "errno " << errnoAfterTheFirstWrite << ' ' << (errnoAfterARefusedWrite == EBADF) << ' ' << written
              << ' ' << refused << '\n';
    return 0;
}
// NOLINTEND(cppcoreguidelines-pro-type-vararg,cert-err33-c)
