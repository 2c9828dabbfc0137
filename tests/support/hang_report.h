#pragma once

namespace quorlen::test {

// CTest kills a process that outlives its timeout and shows only what it
// printed, which for a process waiting on a lock is the name of its test.
// Started from a test program's main, this prints every thread's stack
// (through gdb, when the machine has it) shortly before that kill, so the
// log of a run that hung says where each thread waited. The timeout comes
// from QUORLEN_TEST_TIMEOUT_SECONDS, which CTest sets; without it, nothing
// is watched.
class HangReport {
 public:
  static void start();
};

}  // namespace quorlen::test
