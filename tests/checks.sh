# Checks for the shell tests, sourced: each failed check is counted and told,
# and the test goes on to the next.
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# check <description> <command...>: a failing command is a failed check.
check() {
    local what=$1
    shift
    "$@" || fail "$what"
}
# quiet <description> <command...>: the command must succeed and print nothing.
quiet() {
    local what=$1 out
    shift
    if ! out=$("$@" 2>&1) || [ -n "$out" ]; then
        fail "$what"
        printf '%s\n' "$out"
    fi
}
