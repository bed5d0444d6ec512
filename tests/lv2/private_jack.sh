# Sourced by the jalv scripts: a JACK server of our own on the dummy driver
# for jalv to be a client of, in a scratch folder, both gone when the script
# ends, however it ends. The script sets jalv_pid once jalv runs.
work=$(mktemp -d)
jackd_pid=
jalv_pid=
# Stops one of our processes: asked first, then told.
stop() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 30); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null || true
}
finish() {
    exec 3>&- 2>/dev/null || true
    [ -z "$jalv_pid" ] || stop "$jalv_pid" # before the server it is a client of
    [ -z "$jackd_pid" ] || stop "$jackd_pid"
    rm -rf "$work"
}
trap finish EXIT
trap "exit 1" INT TERM # a timed-out test still stops its server

# A server of our own name, so parallel runs and a user's server stay apart.
export JACK_DEFAULT_SERVER="ostrelline-lv2-$$" JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
if ! jack_wait -w -t 10 >/dev/null 2>&1; then
    cat "$work/jackd.log"
    echo "FAIL: the JACK server did not start"
    exit 1
fi

# The bundle alone, by a link, where jalv looks.
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/ostrelline.lv2"
