# Sourced by run.sh and replay.sh. Fuzzing a target without the sanitizers
# finds crashes only; an overflow that does not crash, or undefined behaviour
# that is only printed, goes by unseen. So each target is checked before it
# runs: it must hold AddressSanitizer and the UndefinedBehaviorSanitizer
# handlers that stop the run (those built with -fno-sanitize-recover).
mrxt_fuzz_require_sanitizers() {
    local target=$1 symbols
    symbols=$(nm "$target" 2>/dev/null) || {
        echo "fuzz: cannot list the symbols of $target" >&2
        return 1
    }
    if ! grep -q ' __asan_init$' <<<"$symbols"; then
        echo "fuzz: $target is built without AddressSanitizer" >&2
        return 1
    fi
    if ! grep -qE ' __ubsan_handle_[a-z_]+_abort$' <<<"$symbols"; then
        echo "fuzz: $target is built without UndefinedBehaviorSanitizer stopping on a finding" >&2
        return 1
    fi
}

# Undefined behaviour is reported with the stack that led to it.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
