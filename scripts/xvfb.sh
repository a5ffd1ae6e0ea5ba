# Sourced by the scripts that need an X server inside the private network
# namespace: start_xvfb starts one and exports FLITBENCH_TEST_DISPLAY.
#
# X servers outside the namespace cannot be reached through their abstract
# sockets from in here, so we start our own on a display number whose lock
# file and socket do not exist (never -displayfd, which could take over
# another server's socket). The server is killed when the sourcing shell
# exits: start_xvfb takes that shell's EXIT trap.
#
# start_xvfb fails, saying why, when Xvfb is not installed or no server
# could be started: the whole-program tests and the start-up figures would
# otherwise be skipped without a word.

start_xvfb() {
    if ! command -v Xvfb >/dev/null; then
        echo "Xvfb is not installed (scripts/install-deps.sh installs it): no X server for the whole-program tests" >&2
        return 1
    fi
    local n pid
    for n in $(seq 90 190); do
        [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ] || continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X${n}" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        # Another namespace may have taken the same number a moment ago:
        # then Xvfb refuses it, and the next free number is tried.
        if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X${n}" ]; then
            FLITBENCH_XVFB_PID=$pid
            trap 'kill "$FLITBENCH_XVFB_PID" 2>/dev/null; wait "$FLITBENCH_XVFB_PID" 2>/dev/null || true' EXIT
            export FLITBENCH_TEST_DISPLAY=":$n"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    echo "Xvfb did not start on any free display number from :90 to :190" >&2
    return 1
}
