#!/bin/sh
# Good sectors against jitter (bench/flux_jitter_curve.cpp): the flux writer's full 8-inch
# diskette and its FM track as SCP, and the real 360K KryoFlux capture beside the project, each
# with intervals scaled by a random 1 +/- N % or transitions moved by up to +/- X ns, 1 and 3
# revolutions, seeds 1 to 5 summed. Prints a Markdown table.
#   bench/jitter_curve.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
realdata=../shared/realdata/flux/fluxfox
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -f "$realdata/sector_test_kryoflux_360k.zip" ]; then
  unzip -q "$realdata/sector_test_kryoflux_360k.zip" -d "$work"
  capture="$work $realdata/sector_test_360k.img"
else
  echo "no real capture in $realdata: the diskette alone" >&2
  capture=""
fi
# shellcheck disable=SC2086
"$build/bench/flux_jitter_curve" $capture
