// Stand-in (see posix-standin.h): no posix_spawn on Windows; every spawn fails.
#pragma once
#include <errno.h>
#include <sys/types.h>
// Plain ints let callers declare these and take their addresses; the init, destroy and add
// functions store nothing and report success.
typedef int posix_spawn_file_actions_t;
typedef int posix_spawnattr_t;
static inline int posix_spawn_file_actions_init(posix_spawn_file_actions_t*) { return 0; }
static inline int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t*) { return 0; }
static inline int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t*, int, const char*, int, int) { return 0; }
static inline int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t*, int, int) { return 0; }
static inline int posix_spawn_file_actions_addclose(posix_spawn_file_actions_t*, int) { return 0; }
static inline int posix_spawnattr_init(posix_spawnattr_t*) { return 0; }
static inline int posix_spawnattr_destroy(posix_spawnattr_t*) { return 0; }
static inline int posix_spawnattr_setflags(posix_spawnattr_t*, short) { return 0; }
// Returns ENOSYS without writing the pid, so a caller that compares the result with zero treats
// every spawn as not started.
static inline int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                               char* const*, char* const*) { return ENOSYS; }
static inline int posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                              char* const*, char* const*) { return ENOSYS; }
