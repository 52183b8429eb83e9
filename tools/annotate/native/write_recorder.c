/* Preloaded into the traced program (LD_PRELOAD): records every call of the C
 * library's output functions that adds bytes to standard output, without
 * stopping the program, so that gdb need not stop at each write.
 *
 * Standard output is a regular file here, so its size is the number of bytes
 * written so far. A call that grows it appends one record to the file named by
 * ANNOTATE_RUN_WRITES: the size before and after the call, the number of
 * return addresses, and the return addresses themselves (from backtrace(3),
 * the recorder's own frames first), all as native 64-bit integers
 * (tools/annotate/formats.md). The tracer turns the addresses into the
 * program's function, file and line.
 *
 * The functions wrapped are the entry points by which C and C++ code writes
 * (libstdc++'s and libc++'s streams call fwrite, putc, fputc, fputs, write and
 * writev); a call inside the C library, printf's own write say, is not an
 * entry point and is recorded with the call that made it.
 *
 * It records the input the program takes from standard input too, in a log of
 * its own (the writes log's path with ".input" after it): the bytes that each
 * call of the C library's input entry points on standard input returned to the
 * program (read on descriptor 0, getc, fgetc, fread, fgets, getline...), and the
 * bytes that ungetc gave back. libstdc++'s std::cin reaches the C library
 * through getc and ungetc (sync_with_stdio(true), the default), or read
 * (sync_with_stdio(false)). The scanf family is not recorded: it does not say
 * how many bytes it took. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <wchar.h>

/* More than enough to reach the program's own code from the library's output
 * functions; a deeper call is recorded with its innermost frames. */
enum { MOST_FRAMES = 48 };

static int log_descriptor = -1;
static int input_descriptor = -1;
/* Calls of wrapped functions under way in this thread: only the outermost records. */
static __thread int depth;
static __thread int reading;

/* Sets *function to the definition of NAME that this file hides: the C
 * library's. Copied as bytes, the way POSIX has a dlsym result become a
 * function pointer. Each wrapper finds its definition on first use, and keeps
 * it with an atomic store: threads that race there store the same value. */
static void find_next(void *function, const char *name) {
    void *found = dlsym(RTLD_NEXT, name);
    if (found == NULL) {
        abort(); /* the C library defines every function wrapped here */
    }
    memcpy(function, &found, sizeof found);
}

/* Declares `next`, the C library's definition of NAME, a function of that TYPE
 * and those PARAMETERS. */
#define NEXT_DEFINITION(type, name, parameters)                        \
    static type(*real) parameters;                                     \
    type(*next) parameters = __atomic_load_n(&real, __ATOMIC_RELAXED); \
    if (next == NULL) {                                                \
        find_next(&next, name);                                        \
        __atomic_store_n(&real, next, __ATOMIC_RELAXED);               \
    }

static ssize_t real_write(int descriptor, const void *bytes, size_t size) {
    NEXT_DEFINITION(ssize_t, "write", (int, const void *, size_t))
    return next(descriptor, bytes, size);
}

static off_t output_size(void) {
    struct stat status;
    return fstat(STDOUT_FILENO, &status) == 0 ? status.st_size : -1;
}

/* Takes ANNOTATE_RUN_WRITES and the recorder's own entry of LD_PRELOAD out of the
 * environment, so that a program this one starts is neither recorded nor told. */
__attribute__((constructor)) static void open_log(void) {
    const char *path = getenv("ANNOTATE_RUN_WRITES");
    if (path == NULL) {
        return;
    }
    log_descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    static const char input_ending[] = ".input";
    size_t length = strlen(path);
    char *input_path = malloc(length + sizeof input_ending);
    if (input_path != NULL) {
        memcpy(input_path, path, length);
        memcpy(input_path + length, input_ending, sizeof input_ending);
        input_descriptor = open(input_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        free(input_path);
    }
    unsetenv("ANNOTATE_RUN_WRITES");
    const char *preload = getenv("LD_PRELOAD");
    const char *rest = preload == NULL ? NULL : strchr(preload, ':');
    if (rest == NULL) {
        unsetenv("LD_PRELOAD");
    } else {
        setenv("LD_PRELOAD", rest + 1, 1);
    }
}

/* The size before the call; errno is left as it was, since the call may not set it
 * (fstat fails where the program has closed standard output). */
static off_t begin_call(void) {
    if (depth++ != 0 || log_descriptor < 0) {
        return -1;
    }
    int program_errno = errno;
    off_t start = output_size();
    errno = program_errno;
    return start;
}

/* Appends the call's record: the sizes, and the return addresses from here outward. */
static void append_record(off_t start, off_t end) {
    struct {
        uint64_t start, end, count;
        uint64_t frames[MOST_FRAMES];
    } entry;
    void *frames[MOST_FRAMES];
    int count = backtrace(frames, MOST_FRAMES);
    entry.start = (uint64_t)start;
    entry.end = (uint64_t)end;
    entry.count = (uint64_t)count;
    for (int index = 0; index < count; ++index) {
        entry.frames[index] = (uint64_t)(uintptr_t)frames[index];
    }
    size_t size = sizeof entry - sizeof entry.frames + (size_t)count * sizeof entry.frames[0];
    const char *bytes = (const char *)&entry;
    while (size > 0) {
        ssize_t written = real_write(log_descriptor, bytes, size);
        if (written <= 0) {
            return;
        }
        bytes += written;
        size -= (size_t)written;
    }
}

/* The program may read errno after the call: what the recording does leaves it as the call set it. */
static void end_call(off_t start) {
    --depth;
    if (start < 0) {
        return;
    }
    int call_errno = errno;
    off_t end = output_size();
    if (end > start) { /* not standard error, nor nothing written */
        append_record(start, end);
    }
    errno = call_errno;
}

/* A wrapped function: the next definition of NAME, called between the two sizes. */
#define RECORDED(type, name, parameters, arguments) \
    type name parameters {                          \
        NEXT_DEFINITION(type, #name, parameters)    \
        off_t start = begin_call();                 \
        type result = next arguments;               \
        end_call(start);                            \
        return result;                              \
    }

/* A variadic one: the call is made through its va_list sibling VNAME, whose
 * parameters are VPARAMETERS. */
#define RECORDED_VARIADIC(name, parameters, last, vname, vparameters, arguments) \
    int name parameters {                                                        \
        NEXT_DEFINITION(int, #vname, vparameters)                                \
        va_list list;                                                            \
        va_start(list, last);                                                    \
        off_t start = begin_call();                                              \
        int result = next arguments;                                             \
        end_call(start);                                                         \
        va_end(list);                                                            \
        return result;                                                           \
    }

static void write_all(const void *bytes, size_t size) {
    const char *next = bytes;
    while (size > 0) {
        ssize_t written = real_write(input_descriptor, next, size);
        if (written <= 0) {
            return;
        }
        next += written;
        size -= (size_t)written;
    }
}

/* One record of the input log: the signed number of bytes taken (a negative one
 * for bytes given back), standard output's size then, and the bytes taken. */
static void record_input(int64_t taken, const void *bytes) {
    if (input_descriptor < 0 || taken == 0) {
        return;
    }
    int call_errno = errno;
    struct {
        int64_t taken;
        uint64_t output;
    } header = {taken, (uint64_t)output_size()};
    write_all(&header, sizeof header);
    if (taken > 0) {
        write_all(bytes, (size_t)taken);
    }
    errno = call_errno;
}

/* What an input function's result says it took (or gave back). */
static void took_character(int result) {
    if (result != EOF) {
        unsigned char byte = (unsigned char)result;
        record_input(1, &byte);
    }
}

static void gave_back(int result) {
    if (result != EOF) {
        record_input(-1, NULL);
    }
}

static void took_bytes(ssize_t count, const void *bytes) {
    if (count > 0) {
        record_input(count, bytes);
    }
}

static void took_items(size_t items, size_t size, const void *bytes) { took_bytes((ssize_t)(items * size), bytes); }

static void took_text(const char *text) {
    if (text != NULL) {
        record_input((int64_t)strlen(text), text);
    }
}

/* An input function: the next definition of NAME, whose result the call TAKEN
 * records when STREAM is standard input. */
#define READING(type, name, parameters, arguments, stream, taken) \
    type name parameters {                                        \
        NEXT_DEFINITION(type, #name, parameters)                  \
        if (reading++ != 0 || (stream) != stdin) {                \
            type result = next arguments;                         \
            --reading;                                            \
            return result;                                        \
        }                                                         \
        type result = next arguments;                             \
        taken;                                                    \
        --reading;                                                \
        return result;                                            \
    }

READING(int, getc, (FILE * stream), (stream), stream, took_character(result))
READING(int, _IO_getc, (FILE * stream), (stream), stream, took_character(result))
READING(int, fgetc, (FILE * stream), (stream), stream, took_character(result))
READING(int, getc_unlocked, (FILE * stream), (stream), stream, took_character(result))
READING(int, fgetc_unlocked, (FILE * stream), (stream), stream, took_character(result))
READING(int, getchar, (void), (), stdin, took_character(result))
READING(int, getchar_unlocked, (void), (), stdin, took_character(result))
READING(int, ungetc, (int character, FILE *stream), (character, stream), stream, gave_back(result))
READING(size_t, fread, (void *bytes, size_t size, size_t count, FILE *stream), (bytes, size, count, stream), stream,
        took_items(result, size, bytes))
READING(size_t, fread_unlocked, (void *bytes, size_t size, size_t count, FILE *stream), (bytes, size, count, stream),
        stream, took_items(result, size, bytes))
READING(char *, fgets, (char *text, int size, FILE *stream), (text, size, stream), stream, took_text(result))
READING(char *, fgets_unlocked, (char *text, int size, FILE *stream), (text, size, stream), stream, took_text(result))
READING(ssize_t, getdelim, (char **text, size_t *size, int delimiter, FILE *stream), (text, size, delimiter, stream),
        stream, took_bytes(result, *text))
READING(ssize_t, getline, (char **text, size_t *size, FILE *stream), (text, size, stream), stream,
        took_bytes(result, *text))
READING(ssize_t, read, (int descriptor, void *bytes, size_t size), (descriptor, bytes, size),
        descriptor == STDIN_FILENO ? stdin : NULL, took_bytes(result, bytes))

ssize_t write(int descriptor, const void *bytes, size_t size) {
    off_t start = begin_call();
    ssize_t result = real_write(descriptor, bytes, size);
    end_call(start);
    return result;
}

RECORDED(ssize_t, writev, (int descriptor, const struct iovec *vectors, int count), (descriptor, vectors, count))
RECORDED(size_t, fwrite, (const void *bytes, size_t size, size_t count, FILE *stream), (bytes, size, count, stream))
RECORDED(size_t, fwrite_unlocked, (const void *bytes, size_t size, size_t count, FILE *stream),
         (bytes, size, count, stream))
RECORDED(int, fputs, (const char *text, FILE *stream), (text, stream))
RECORDED(int, fputs_unlocked, (const char *text, FILE *stream), (text, stream))
RECORDED(int, puts, (const char *text), (text))
RECORDED(int, fputc, (int character, FILE *stream), (character, stream))
RECORDED(int, fputc_unlocked, (int character, FILE *stream), (character, stream))
RECORDED(int, putc, (int character, FILE *stream), (character, stream))
RECORDED(int, _IO_putc, (int character, FILE *stream), (character, stream))
RECORDED(int, putc_unlocked, (int character, FILE *stream), (character, stream))
RECORDED(int, putchar, (int character), (character))
RECORDED(int, putchar_unlocked, (int character), (character))
RECORDED(int, fflush, (FILE * stream), (stream))
RECORDED(int, fflush_unlocked, (FILE * stream), (stream))
RECORDED(int, vprintf, (const char *format, va_list list), (format, list))
RECORDED(int, vfprintf, (FILE * stream, const char *format, va_list list), (stream, format, list))
RECORDED(int, vdprintf, (int descriptor, const char *format, va_list list), (descriptor, format, list))
RECORDED(int, __vprintf_chk, (int flag, const char *format, va_list list), (flag, format, list))
RECORDED(int, __vfprintf_chk, (FILE * stream, int flag, const char *format, va_list list), (stream, flag, format, list))
RECORDED(wint_t, fputwc, (wchar_t character, FILE *stream), (character, stream))
RECORDED(wint_t, putwc, (wchar_t character, FILE *stream), (character, stream))
RECORDED(wint_t, putwchar, (wchar_t character), (character))
RECORDED(int, fputws, (const wchar_t *text, FILE *stream), (text, stream))
RECORDED(int, vwprintf, (const wchar_t *format, va_list list), (format, list))
RECORDED(int, vfwprintf, (FILE * stream, const wchar_t *format, va_list list), (stream, format, list))
RECORDED_VARIADIC(printf, (const char *format, ...), format, vprintf, (const char *, va_list), (format, list))
RECORDED_VARIADIC(fprintf, (FILE * stream, const char *format, ...), format, vfprintf, (FILE *, const char *, va_list),
                  (stream, format, list))
RECORDED_VARIADIC(dprintf, (int descriptor, const char *format, ...), format, vdprintf, (int, const char *, va_list),
                  (descriptor, format, list))
RECORDED_VARIADIC(__printf_chk, (int flag, const char *format, ...), format, __vprintf_chk,
                  (int, const char *, va_list), (flag, format, list))
RECORDED_VARIADIC(__fprintf_chk, (FILE * stream, int flag, const char *format, ...), format, __vfprintf_chk,
                  (FILE *, int, const char *, va_list), (stream, flag, format, list))
RECORDED_VARIADIC(wprintf, (const wchar_t *format, ...), format, vwprintf, (const wchar_t *, va_list), (format, list))
RECORDED_VARIADIC(fwprintf, (FILE * stream, const wchar_t *format, ...), format, vfwprintf,
                  (FILE *, const wchar_t *, va_list), (stream, format, list))
