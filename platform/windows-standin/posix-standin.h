// Stand-ins for the POSIX calls the Linux platform code makes, so that it compiles for
// Windows until the real Windows platform layer replaces it (WINDOWS-TODO.md). Force-
// included by CMake into those few files only; nothing here is meant to ship.
#pragma once
#ifdef _WIN32
#include <dirent.h>
#include <errno.h>
#include <io.h>
#include <sys/stat.h>
#include <time.h>

#define lstat stat
#define S_ISLNK(m) 0
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
// mingw's dirent has no d_type; d_ino is always 0 there, which reads as "unknown" and
// sends the callers to stat().
#define d_type d_ino
#define DT_UNKNOWN 0
#define DT_REG 8
#define DT_DIR 4
#define DT_LNK 10
static inline struct tm* localtime_r(const time_t* t, struct tm* out) {
    return localtime_s(out, t) == 0 ? out : nullptr;
}
static inline int fsync(int fd) { return _commit(fd); }
#ifdef __cplusplus
#include <cstdio>
#include <direct.h>
static inline int mkdir(const char* path, unsigned) { return ::_mkdir(path); }
#define AT_FDCWD (-100)
#define RENAME_NOREPLACE 1u
// Not atomic: the real layer uses MoveFileExW without MOVEFILE_REPLACE_EXISTING.
static inline int renameat2(int, const char* from, int, const char* to, unsigned flags) {
    struct stat info;
    if ((flags & RENAME_NOREPLACE) && ::stat(to, &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (!(flags & RENAME_NOREPLACE)) ::remove(to);
    return ::rename(from, to);
}
#endif
#endif
