#pragma once
// Shared by bench_spawn and bench_floor, so that the program's runs and the floor's replays
// start alike.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bw::bench {

// Makes `name` an empty file and syncs its file system, so that no run pays for the writeback
// of the one before; exits with status 1 when it cannot.
inline void make_empty(const char* name) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || syncfs(fd) != 0 || close(fd) != 0) {
    std::perror(name);
    std::exit(1);
  }
}

}  // namespace bw::bench
