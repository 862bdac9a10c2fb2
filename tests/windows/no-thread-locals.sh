#!/usr/bin/env bash
# The Windows build emulates thread-local storage (mingw-w64's emutls), and at
# a thread's end it frees that storage before it runs the destructors of the
# thread_local objects in it: a destructor then reads freed memory, which
# another thread may already be using. The workers, the journal's writer and
# the import are threads that end, so the program's own code keeps nothing
# thread_local. The check reads the Windows libraries' symbols: each
# thread_local defines an emutls control variable.
#   windows/no-thread-locals.sh NM LIBRARY...
set -euo pipefail
nm=$1
shift
found=$("$nm" -A --defined-only "$@" | grep -E ' [a-zA-Z] __emutls_v\.' || true)
if [ -n "$found" ]; then
    echo "no-thread-locals: FAIL: thread_local objects in the program's own code:"
    echo "$found" | sed 's/ __emutls_v\./ /' | c++filt
    exit 1
fi
echo "no-thread-locals: none in $# libraries"
