// Stand-in (see posix-standin.h): no child processes to wait for.
#pragma once
#include <errno.h>
#define WNOHANG 1
#define WIFEXITED(s) 1
#define WEXITSTATUS(s) (s)
static inline int waitpid(int, int* status, int) { if (status) *status = 0; errno = ECHILD; return -1; }
