#pragma once
// The test executable doubles as the child process that several tests need: started
// with one of these switches as its first argument it plays that part and exits
// instead of running the tests.
//
//   --child-chatter N CODE   writes N lines, alternately to stdout ("out I") and
//                            stderr ("err I"), unbuffered, then exits with CODE
//   --child-exit CODE        exits with CODE at once
//   --child-sleep MS         exits with 0 after MS milliseconds
//   --child-touch FILE       creates FILE and exits with 0
//   --child-echo-args ...    prints each later argument (wide command line) as LEN:TEXT\n
//   --child-echo-crt-args .. the same for the C runtime's argv
//   --child-write-args FILE ...  writes each later argument as LEN:TEXT\n to FILE,
//                            then "done" to FILE.done
//   --child-write-env FILE   writes its environment block, one entry a line, to FILE,
//                            then "done" to FILE.done
//   --child-exe-path         prints exePath()
//   --child-module-path      prints the unresolved path the system gives the module
//   --child-dpi              enables per-monitor DPI awareness, prints "set N" or
//                            "unset N" with the awareness read back (? if unknown)
//   --child-try-lock         prints "locked" or "busy" after one tryLock
//   --child-try-lock-in FOLDER MUTEX  the same with the settings folder FOLDER and the
//                            mutex MUTEX
//   --child-hold-lock FOLDER MUTEX  takes that lock, writes FOLDER\held and waits to be
//                            killed (exits with 2 when the lock is taken, gives up after 60 s)
//   --child-send-show        prints "sent" or "none" after sendShow
//   --child-boost FOLDER TARGET HELD  raises pid TARGET and holds back pid HELD through a
//                            process control that keeps its record in FOLDER, writes
//                            FOLDER\boosted, then waits to be killed (gives up after 60 s)
//   --child-serve FILE       serves the control window; on end-session writes FILE,
//                            on show writes FILE.show; gives up after 60 s
#include <optional>

namespace wintest {

// The exit code when the first argument names a child part, else none.
std::optional<int> runChildMode(int argc, char** argv);

}  // namespace wintest
