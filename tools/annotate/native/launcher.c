/* Starts the traced program in gdb's place of a shell, without one.
 *
 * gdb starts a program as `$SHELL -c "exec PROGRAM ARGS"`, where a shell would
 * read the arguments again (a newline, a quote or a '$' in one would change
 * it). annotate-run gives gdb this program as its SHELL instead. It ignores the
 * command and reads the file named by ANNOTATE_RUN_LAUNCH (its format is in
 * tools/annotate/formats.md): NUL-terminated strings, which are the file for
 * standard output, the file for standard error, the file for the write
 * recorder's log, the write recorder, the program's file, and then the
 * program's argv, untouched (argv[0] as the user typed it). It points
 * standard output and standard error at their files, preloads the recorder
 * (telling AddressSanitizer to allow it), puts SHELL back (ANNOTATE_RUN_SHELL
 * holds it, if there was one) and execs the program: the one exec that gdb
 * waits for after the shell's. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { OUTPUT, ERRORS, WRITES, RECORDER, PROGRAM, ARGV0, FIXED_STRINGS };
enum { CANNOT_RUN = 127 };

static _Noreturn void fail(const char *what, const char *path) {
    fprintf(stderr, "annotate-run: %s %s: %s\n", what, path, strerror(errno));
    exit(CANNOT_RUN);
}

/* The whole file, with a NUL after it, so that its last string ends even if the file's does not. */
static char *read_file(const char *path, size_t *size) {
    int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        fail("cannot read", path);
    }
    char *text = malloc((size_t)status.st_size + 1);
    size_t done = 0;
    while (text != NULL && done < (size_t)status.st_size) {
        ssize_t got = read(descriptor, text + done, (size_t)status.st_size - done);
        if (got <= 0) {
            fail("cannot read", path);
        }
        done += (size_t)got;
    }
    if (text == NULL) {
        fail("cannot read", path);
    }
    close(descriptor);
    text[done] = '\0';
    *size = done;
    return text;
}

/* "FIRST:SECOND", or the one of them that is not NULL: a list as LD_PRELOAD and ASAN_OPTIONS hold one. */
static char *joined(const char *first, const char *second) {
    if (first == NULL || second == NULL) {
        return strdup(first == NULL ? second : first);
    }
    size_t size = strlen(first) + 1 + strlen(second) + 1;
    char *both = malloc(size);
    if (both != NULL) {
        snprintf(both, size, "%s:%s", first, second);
    }
    return both;
}

static void set(const char *name, char *value, const char *program) {
    if (value == NULL || setenv(name, value, 1) != 0) {
        fail("cannot run", program);
    }
    free(value);
}

static void point(int descriptor, const char *path) {
    int opened = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (opened < 0 || dup2(opened, descriptor) < 0) {
        fail("cannot write", path);
    }
    close(opened);
}

int main(void) {
    const char *launch = getenv("ANNOTATE_RUN_LAUNCH");
    if (launch == NULL) {
        fputs("annotate-run: the launcher runs only under annotate-run\n", stderr);
        return CANNOT_RUN;
    }
    size_t size = 0;
    char *text = read_file(launch, &size);
    char **strings = calloc(size + 2, sizeof *strings);
    size_t count = 0;
    for (size_t at = 0; strings != NULL && at < size; at += strlen(text + at) + 1) {
        strings[count++] = text + at;
    }
    if (count < FIXED_STRINGS) {
        errno = EINVAL;
        fail("cannot read", launch);
    }
    unsetenv("ANNOTATE_RUN_LAUNCH");
    const char *shell = getenv("ANNOTATE_RUN_SHELL");
    if (shell == NULL) {
        unsetenv("SHELL");
    } else {
        setenv("SHELL", shell, 1);
        unsetenv("ANNOTATE_RUN_SHELL");
    }
    /* The recorder goes first; it takes itself out again, leaving any preload the user had. */
    set("LD_PRELOAD", joined(strings[RECORDER], getenv("LD_PRELOAD")), strings[PROGRAM]);
    /* AddressSanitizer refuses to run when a preloaded library comes before its runtime;
     * the recorder only passes each call on, so that order is safe. */
    set("ASAN_OPTIONS", joined(getenv("ASAN_OPTIONS"), "verify_asan_link_order=0"), strings[PROGRAM]);
    set("ANNOTATE_RUN_WRITES", strdup(strings[WRITES]), strings[PROGRAM]);
    point(STDOUT_FILENO, strings[OUTPUT]);
    point(STDERR_FILENO, strings[ERRORS]);
    char **arguments = strings + ARGV0; /* argv[0], the program's arguments, then NULL */
    execv(strings[PROGRAM], arguments);
    fail("cannot run", strings[PROGRAM]);
}
