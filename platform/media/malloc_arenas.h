#pragma once

#include <malloc.h>

namespace quorlen::media {

// Every media engine brings a dozen threads, and glibc gives threads arenas
// of their own (up to eight per core) that it seldom hands back: a feed that
// opens and closes players all the time grew by megabytes a page. Two arenas
// keep it flat; these threads allocate little once playing. glibc fixes the
// arena limit when the second arena is made, so this must run first thing
// in main, before any thread starts.
inline void boundMallocArenas() { mallopt(M_ARENA_MAX, 2); }

}  // namespace quorlen::media
