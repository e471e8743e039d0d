// Stand-in (see posix-standin.h): Windows has no password database.
#pragma once
#include <sys/types.h>
struct passwd {
    char* pw_dir;
};
typedef unsigned uid_t_standin;
static inline struct passwd* getpwuid(unsigned) { return nullptr; }
static inline unsigned getuid() { return 0; }
static inline unsigned geteuid() { return 0; }
