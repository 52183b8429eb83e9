// What the cmake -P test scripts cannot do with CMake alone: write binary
// files, and start a program with no standard output.
//   test-helper random-bytes SEED COUNT FILE   COUNT bytes of a fixed-seed generator, into FILE
//   test-helper utf16le IN OUT                 IN's bytes, each as a UTF-16LE code unit, into OUT
//   test-helper without-stdout PROGRAM [ARG]   runs PROGRAM (with ARG, a word without blanks or
//                                              quotes) with its standard output closed, and ends
//                                              with PROGRAM's exit status
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int usageError = 2;

int randomBytes(const std::string& seed, const std::string& count, const std::string& file) {
    // std::mt19937's sequence is the same with every standard library, so the
    // bytes are too; its distributions' results are not, so none is used.
    std::mt19937 generator(static_cast<std::mt19937::result_type>(std::stoul(seed)));
    std::ofstream out(file, std::ios::binary);
    for (unsigned long i = std::stoul(count); i > 0; --i) {
        out.put(static_cast<char>(generator() & 0xFFU));
    }
    return out ? EXIT_SUCCESS : EXIT_FAILURE;
}

int utf16le(const std::string& inFile, const std::string& outFile) {
    std::ifstream in(inFile, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream out(outFile, std::ios::binary);
    for (const char byte : bytes) {
        out.put(byte).put('\0');
    }
    return in && out ? EXIT_SUCCESS : EXIT_FAILURE;
}

#ifdef _WIN32
// Windows gives a new process the handles its parent names; with no output
// handle, the program's C runtime has no standard output to write to.
int withoutStdout(const std::string& program, const std::vector<std::string>& words) {
    std::string commandLine = '"' + program + '"';
    for (const std::string& word : words) {
        commandLine += ' ' + word;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nullptr;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
        std::cerr << "test-helper: cannot start " << program << '\n';
        return EXIT_FAILURE;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = EXIT_FAILURE;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
#else
int withoutStdout(const std::string& program, std::vector<std::string> words) {
    const pid_t child = fork();
    if (child == 0) {
        close(STDOUT_FILENO);
        std::string path = program;
        std::vector<char*> arguments{path.data()};
        for (std::string& word : words) {
            arguments.push_back(word.data());
        }
        arguments.push_back(nullptr);
        execv(path.c_str(), arguments.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        std::cerr << "test-helper: cannot run " << program << '\n';
        return EXIT_FAILURE;
    }
    // A program killed by a signal ends as a shell reports it, 128 + signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "random-bytes") {
        return randomBytes(args[1], args[2], args[3]);
    }
    if (args.size() == 3 && args[0] == "utf16le") {
        return utf16le(args[1], args[2]);
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "without-stdout") {
        return withoutStdout(args[1], {args.begin() + 2, args.end()});
    }
    std::cerr << "usage: test-helper random-bytes SEED COUNT FILE | utf16le IN OUT | without-stdout PROGRAM [ARG]\n";
    return usageError;
}
