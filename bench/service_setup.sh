# Sourced by the service benches: a throw-away portable install of the preset's build with the
# shipped data, the development variant's pipes in a runtime folder of its own, and
# start_service CONFIG_TEXT, which starts the program there and waits for it to be ready, and
# wait_quiet PID, for a service that has done the work of its start (wait_calm for a stricter
# test of the same).
# Sets preset, build, exe, wine, tmp and service; the trap ends the service and removes both
# folders.
preset=${1:-native}
build=build/$preset
exe=; wine=()
if [[ $preset == mingw ]]; then
  exe=.exe; wine=(wine)
  export WINEDEBUG=-all
fi
# A build of the program alone leaves the data folder short (the schemes, themes and tables are
# targets of their own): the service then finds no scheme, and every key of a bench retries the
# engine and logs a warning, some 2 ms a key, figures of a broken install.
missing=$(grep -v '^#' data/data-folder.txt | while read -r file; do [[ -e $build/data/$file ]] || echo "  $file"; done)
if [[ -n $missing ]]; then
  printf '%s/data lacks files the service needs; build the whole preset (cmake --build %s):\n%s\n' \
    "$build" "$build" "$missing" >&2
  exit 1
fi
tmp=$(mktemp -d)
run=$(mktemp -d /tmp/kvbench.XXXXXX)
mkdir -p "$tmp/app/userdata"
cp "$build/apps/service/kavelune_input$exe" "$tmp/app/"
cp -r "$build/data" "$tmp/app/data"
touch "$tmp/app/portable_mode"
export XDG_RUNTIME_DIR=$run KAVELUNE_VARIANT=dev KAVELUNE_LOG=warn
[[ $(id -u) -eq 0 ]] && export KAVELUNE_ALLOW_ROOT=1
service=
trap '[[ -n $service ]] && kill $service 2>/dev/null; rm -rf "$tmp" "$run"' EXIT

start_service() {  # start_service CONFIG_TEXT
  printf '%s' "$1" >"$tmp/app/userdata/config.toml"
  local before
  before=$(grep -cs service-ready "$tmp/app/userdata/logs/startup_stage.log" || true)
  "${wine[@]}" "$tmp/app/kavelune_input$exe" &
  service=$!
  for _ in $(seq 1200); do
    [[ $(grep -cs service-ready "$tmp/app/userdata/logs/startup_stage.log" || true) -gt $before ]] && break
    sleep 0.1
  done
}

# CPU ticks (user + system) of process $1, from /proc.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Waits until process $1 has used at most TICKS of CPU in each of STREAK intervals of SECONDS in a
# row, looking at most TRIES times (wait_calm PID SECONDS TICKS STREAK TRIES); it returns as soon
# as the process is gone.
wait_calm() {
  local last now calm=0
  last=$(cpu_ticks "$1") || return 0
  for _ in $(seq "$5"); do
    sleep "$2"
    now=$(cpu_ticks "$1") || return 0
    if ((now - last <= $3)); then ((++calm >= $4)) && return 0; else calm=0; fi
    last=$now
  done
}
# Waits until process $1 has used no CPU for half a second (at most a minute): the other schemes
# are built in the background after the start.
wait_quiet() { wait_calm "$1" 0.5 0 1 120; }
