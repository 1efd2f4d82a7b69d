/* Preloaded into the program by the hang-up test: the first pwrite() says so
 * on the terminal (an OSC string the emulator ignores) and waits until the
 * terminal has gone away before it writes, so that the terminal hangs up in
 * the middle of a save. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);

static int done = 0;

static void hang_up_once(void) {
    if (done || !getenv("BVQ_HANG_UP_IN_PWRITE")) return;
    done = 1;
    static const char mark[] = "\033]7771;in the save\007";
    if (write(1, mark, sizeof mark - 1) < 0) return;
    /* Ten seconds at most: a terminal that stays leaves the save as it was. */
    for (int i = 0; i < 100; ++i) {
        struct pollfd fd = {0, POLLIN, 0};
        if (poll(&fd, 1, 100) > 0 && (fd.revents & (POLLHUP | POLLERR))) return;
    }
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    static pwrite_fn next = 0;
    if (!next) next = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite");
    hang_up_once();
    return next(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    static pwrite_fn next = 0;
    if (!next) next = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite64");
    hang_up_once();
    return next(fd, buf, count, offset);
}
