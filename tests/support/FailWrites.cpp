// Preloaded into a program under test: once VELNORA_FULL_DISK_FOLDER names a folder, every
// write and flush to a file below it fails as on a full disk, with ENOSPC.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Finds the descriptor's path through its /proc/self/fd link and tells whether it is the named
// folder or lies below it. An unset or empty variable, or a link that cannot be read, counts as
// not full.
bool onFullDisk(int fd)
{
    const char* folder = std::getenv("VELNORA_FULL_DISK_FOLDER");
    if (!folder || !*folder)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    // One byte is kept back for the terminator, because readlink does not write one.
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const size_t prefix = std::strlen(folder);
    // The check on the character after the prefix keeps a folder "/tmp/a" from matching
    // "/tmp/ab/file".
    return std::strncmp(path, folder, prefix) == 0 && (path[prefix] == '/' || path[prefix] == '\0');
}

template <typename Function>
Function original(const char* name)
{
    // RTLD_NEXT finds the next definition after this library, so each wrapper still reaches the
    // real call.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool refuse(int fd)
{
    if (!onFullDisk(fd))
        return false;
    errno = ENOSPC;
    return true;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t count)
{
    static const auto next = original<ssize_t (*)(int, const void*, size_t)>("write");
    // A write of zero bytes is passed on even below the folder, so it still returns 0.
    return count > 0 && refuse(fd) ? -1 : next(fd, data, count);
}

ssize_t writev(int fd, const struct iovec* vectors, int count)
{
    static const auto next = original<ssize_t (*)(int, const struct iovec*, int)>("writev");
    return count > 0 && refuse(fd) ? -1 : next(fd, vectors, count);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off64_t offset)
{
    static const auto next = original<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return count > 0 && refuse(fd) ? -1 : next(fd, data, count, offset);
}

int fsync(int fd)
{
    static const auto next = original<int (*)(int)>("fsync");
    // Flushes are refused without any byte count, unlike writes.
    return refuse(fd) ? -1 : next(fd);
}

int fdatasync(int fd)
{
    static const auto next = original<int (*)(int)>("fdatasync");
    return refuse(fd) ? -1 : next(fd);
}

} // extern "C"
