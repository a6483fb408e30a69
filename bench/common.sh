# SPDX-License-Identifier: MIT
# Shared by the benchmark scripts: the tests' private X server and sound server with a null
# sink (tests/support/desktop_session.sh), both ended when the script ends, in a new scratch
# folder $work.

# shellcheck source=tests/support/desktop_session.sh
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/desktop_session.sh"
work=$(mktemp -d)
bench_cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap bench_cleanup EXIT

bench_fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

# The median of the numbers on standard input.
bench_median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_session PROGRAM...: every program must be built; then X and sound start, in $work.
bench_session() {
    local f
    for f in "$@"; do
        [ -x "$f" ] || bench_fail "$f is missing; build the bench preset first"
    done
    start_x "$work" || bench_fail "no X server"
    export QT_QPA_PLATFORM=xcb
    start_sound_server "$work" bench || bench_fail "no sound server"
    cd "$work"
}
