#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated driver on its own virtual serial
# port (COM1 in a port folder of the build) and starts TVK-Program-Modbus, which lists it.
# "scripts/run.sh updater" starts the simulated bootloader there instead and the updater, and
# leaves a firmware image the bootloader takes at build/firmware/tvk-sim.cbin.
# TVK_SIM_ARGS, when set and not empty, takes the place of the default options below.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD:-build}
PROGRAM=${1:-TVK-Program-Modbus}
case "$PROGRAM" in
  TVK-Program-Modbus)
    APP="$BUILD/app/ui/TVK-Program-Modbus"
    # Replies paced at the line's real speed (115200 baud), so the application behaves as on a line.
    SIM_KIND=(--model "${TVK_SIM_MODEL:-KOVA-Tovi ver.3}" --pace 115200); SIM_DEFAULT="--motion 1" ;;
  updater) # the bootloader answers the updater's USB link (Modbus ASCII, slave 1) by default
    APP="$BUILD/updater/updater"
    mkdir -p "$BUILD/firmware"
    SIM_KIND=(--bootloader --image "$BUILD/firmware/tvk-sim.cbin"); SIM_DEFAULT="--ascii" ;;
  *) echo "usage: scripts/run.sh [TVK-Program-Modbus|updater]" >&2; exit 2 ;;
esac
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$BUILD" "$PROGRAM" $( [ -f tests/sim/tvk-sim.cpp ] && echo tvk-sim )

export TVK_PORTS_DIR="$PWD/$BUILD/ports"
mkdir -p "$TVK_PORTS_DIR"
SIM_PID=""
if [ -x "$BUILD/tests/sim/tvk-sim" ]; then
  # shellcheck disable=SC2206 # TVK_SIM_ARGS holds several options
  SIM_ARGS=(--port 1 "${SIM_KIND[@]}" ${TVK_SIM_ARGS:-$SIM_DEFAULT})
  echo "Starting: tvk-sim$(printf ' %q' "${SIM_ARGS[@]}")"
  if [ -n "${TVK_SIM_ARGS:-}" ]; then
    echo "  (TVK_SIM_ARGS in place of the default $SIM_DEFAULT)"
  fi
  "$BUILD/tests/sim/tvk-sim" "${SIM_ARGS[@]}" &
  SIM_PID=$!
  trap '[ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM
  sleep 0.5
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the application under a virtual X server (xvfb-run)."
  xvfb-run -a "$APP"
else
  "$APP"
fi
