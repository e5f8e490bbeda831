# Sourced by the check scripts of tests/: the platform simulator in the
# background for one script, and a private environment for the library.
#   start_sim SGA_SIM WORK_DIR [SIM_OPTIONS...]   sets sim_pid and sim_url
#   private_library_env WORK_DIR                  TMPDIR, no registry, no trace
sim_pid=""
sim_url=""

start_sim() {
  local sim="$1" work="$2"; shift 2
  "$sim" --quiet "$@" >"$work/sim.url" &
  sim_pid=$!
  local _
  for _ in $(seq 1 200); do [ -s "$work/sim.url" ] && break; sleep 0.05; done
  sim_url="$(head -n1 "$work/sim.url")"
  [ -n "$sim_url" ] || { echo "the simulator did not start" >&2; return 1; }
}

stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  sim_pid=""
}

private_library_env() {
  mkdir -m 700 "$1/tmp"
  export TMPDIR="$1/tmp" SGA_REGISTRY_FILE="$1/no-registry.ini" SGA_HTTP_TRACE=0
}
