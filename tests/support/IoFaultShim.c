/* Makes file writes fail on purpose, for the I/O fault tests: preloaded (LD_PRELOAD) into a child
 * process, it counts the calls of write, writev, fsync, rename and renameat that touch a file below
 * VANTA_IO_FAULT_DIR and fails call number VANTA_IO_FAULT_AT (1-based) and every later one with
 * VANTA_IO_FAULT_ERRNO ("ENOSPC" or "EIO"). Other files, sockets and the terminal are left alone.
 * At exit it writes the number of calls it saw to VANTA_IO_FAULT_COUNT_FILE when that is set, so
 * the test knows when it has failed every step. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

static long calls;

static const char* Folder(void) {
    static const char* folder;
    if (!folder) folder = getenv("VANTA_IO_FAULT_DIR");
    return folder;
}

static int Below(const char* path) {
    const char* folder = Folder();
    if (!folder || !*folder || !path) return 0;
    char absolute[PATH_MAX];
    if (path[0] != '/') {
        if (!getcwd(absolute, sizeof absolute)) return 0;
        size_t used = strlen(absolute);
        snprintf(absolute + used, sizeof absolute - used, "/%s", path);
        path = absolute;
    }
    return strncmp(path, folder, strlen(folder)) == 0;
}

static int FdBelow(int fd) {
    if (!Folder()) return 0;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return 0;
    target[length] = '\0';
    return Below(target);
}

/* True when this call is to fail (errno set). */
static int Fault(void) {
    ++calls;
    const char* at = getenv("VANTA_IO_FAULT_AT");
    if (!at || calls < atol(at)) return 0;
    const char* name = getenv("VANTA_IO_FAULT_ERRNO");
    errno = (name && strcmp(name, "EIO") == 0) ? EIO : ENOSPC;
    return 1;
}

__attribute__((destructor)) static void ReportCount(void) {
    const char* file = getenv("VANTA_IO_FAULT_COUNT_FILE");
    if (!file) return;
    FILE* out = fopen(file, "w");
    if (!out) return;
    fprintf(out, "%ld\n", calls);
    fclose(out);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* data, size_t size) {
    if (FdBelow(fd) && Fault()) return -1;
    return NEXT(write)(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
    if (FdBelow(fd) && Fault()) return -1;
    return NEXT(writev)(fd, pieces, count);
}

int fsync(int fd) {
    if (FdBelow(fd) && Fault()) return -1;
    return NEXT(fsync)(fd);
}

int rename(const char* from, const char* to) {
    if ((Below(from) || Below(to)) && Fault()) return -1;
    return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (fromDir == AT_FDCWD && toDir == AT_FDCWD && (Below(from) || Below(to)) && Fault()) return -1;
    return NEXT(renameat)(fromDir, from, toDir, to);
}
