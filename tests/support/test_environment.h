#pragma once

namespace quorlen::test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and HOME at a fresh
// directory for this process, so no test ever reads or writes a real
// session's files. Removed at exit.
void isolateUserDirectories();

}  // namespace quorlen::test
