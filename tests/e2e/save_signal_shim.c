/* Preloaded into the program by the save tests: the first pwrite() raises the
 * signal named by BVQ_RAISE_IN_PWRITE before it writes, so that the signal is
 * sure to arrive in the middle of a save. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);

static int raised = 0;

static void raise_once(void) {
    const char* sig = getenv("BVQ_RAISE_IN_PWRITE");
    if (raised || !sig) return;
    raised = 1;
    kill(getpid(), atoi(sig));
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    static pwrite_fn next = 0;
    if (!next) next = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite");
    raise_once();
    return next(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    static pwrite_fn next = 0;
    if (!next) next = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite64");
    raise_once();
    return next(fd, buf, count, offset);
}
