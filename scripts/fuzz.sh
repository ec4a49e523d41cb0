#!/usr/bin/env bash
# Runs every fuzz target (or those whose names match the given patterns) for a chosen time
# from its committed seeds and dictionary, a few at a time, and prints per target the
# executions, the coverage (edges and features) and the findings.
#
#   scripts/fuzz.sh [-t SECONDS] [-p PARALLEL] [-b BUILD_DIR] [PATTERN...]
#
#   -t  seconds per target (default 600)
#   -p  targets run at once (default 4)
#   -b  the fuzz build (default build-asan, configured with -DQUILOX_FUZZ=ON and built)
#
# Each target runs in BUILD_DIR/fuzz-runs/NAME: corpus/ (the seeds and what the run added),
# artifacts/ (crash-, leak-, timeout- and oom- inputs) and log; a target on the fixed paths runs
# in the sandbox's private namespaces (as root). Exit status 1 when any target
# found something.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=600 parallel=4 build=build-asan
usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; }
while getopts "t:p:b:h" option; do
  case $option in
    t) seconds=$OPTARG ;;
    p) parallel=$OPTARG ;;
    b) build=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $build in /*) ;; *) build=$root/$build ;; esac
if ! compgen -G "$build/fuzz-targets/*.target" > /dev/null; then
  echo "fuzz.sh: no fuzz targets in $build (configure it with -DQUILOX_FUZZ=ON and build it)" >&2
  exit 2
fi

field() { sed -n "s/^$1=//p" "$2"; }
# The target list as it is now: a configure during the run rewrites the build's list.
listed=$(mktemp -d)
trap 'rm -rf "$listed"' EXIT
cp "$build"/fuzz-targets/*.target "$listed"/
selected=()
for target in "$listed"/*.target; do
  name=$(field name "$target")
  if [ $# -gt 0 ]; then
    match=0
    for pattern in "$@"; do [[ $name == *$pattern* ]] && match=1; done
    [ $match -eq 1 ] || continue
  fi
  if [ ! -x "$(field binary "$target")" ]; then
    echo "fuzz.sh: $name is not built (cmake --build $build)" >&2
    exit 2
  fi
  selected+=("$target")
done
[ ${#selected[@]} -gt 0 ] || { echo "fuzz.sh: no target matches $*" >&2; exit 2; }

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_one() {
  local target=$1 name binary seeds dict args sandbox work
  name=$(field name "$target")
  binary=$(field binary "$target")
  seeds=$(field seeds "$target")
  dict=$(field dict "$target")
  args=$(field args "$target")
  sandbox=$(field sandbox "$target")
  work=$build/fuzz-runs/$name
  mkdir -p "$build/fuzz-runs"
  # shellcheck disable=SC2086
  $sandbox "$root/tests/fuzz/run-fuzzer" --work "$work.run" --seeds "$seeds" --dict "$dict" --seconds "$seconds" \
    -- "$binary" $args > "$build/fuzz-runs/$name.log" 2>&1 || true
  rm -rf "$work"
  mv "$work.run" "$work"
  mv "$build/fuzz-runs/$name.log" "$work/log"
}

echo "fuzzing ${#selected[@]} targets for $seconds s each, $parallel at a time, in $build/fuzz-runs"
running=0
for target in "${selected[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [ $running -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

found=0
printf '%-44s %12s %8s %8s %7s  %s\n' target executions edges features corpus findings
for target in "${selected[@]}"; do
  name=$(field name "$target")
  work=$build/fuzz-runs/$name
  log=$work/log
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$line")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$line")
  units=$(find "$work/corpus" -type f | wc -l)
  findings=$(find "$work/artifacts" -type f -printf '%f ' 2>/dev/null)
  if grep -q "left files in its temporary folder" "$log"; then
    findings="${findings}files-left-in-TMPDIR "
  fi
  if [ -z "$executions" ] && [ -z "$findings" ]; then
    findings="no-final-stats(see-log) "
  fi
  [ -z "$findings" ] || found=1
  printf '%-44s %12s %8s %8s %7s  %s\n' "$name" "${executions:--}" "${edges:--}" "${features:--}" "$units" \
    "${findings:-none}"
done
echo "logs, corpora and findings: $build/fuzz-runs/NAME/{log,corpus,artifacts}"
exit $found
