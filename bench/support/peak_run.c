/* bench/support/peak_run.c: one program run, its wall time and the peak of its resident memory
 * told, from a process small enough that its own memory never shows: a program's peak is the
 * larger of its own and that of the process that started it, so the benchmarks, which hold
 * whole archives while they write them, start what they measure through this.
 *
 *     peak_run DIRECTORY PROGRAM [ARGUMENT...]
 *
 * runs PROGRAM in DIRECTORY with standard input, output and error on /dev/null and prints
 * "MILLISECONDS KILOBYTES"; its exit status is the program's, 127 when it cannot start, 126
 * when it is ended by a signal. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static double Milliseconds(const struct timespec* from, const struct timespec* to)
{
    return (double)(to->tv_sec - from->tv_sec) * 1e3 + (double)(to->tv_nsec - from->tv_nsec) / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fputs("usage: peak_run DIRECTORY PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, argv[1]);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = 0;
    if (posix_spawn(&child, argv[2], &actions, NULL, argv + 2, environ) != 0) return 127;
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return 127;
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%.4f %ld\n", Milliseconds(&start, &end), usage.ru_maxrss);
    if (!WIFEXITED(status)) return 126;
    return WEXITSTATUS(status);
}
