#!/usr/bin/env bash
# Runs every libFuzzer target of a HALVX_FUZZ build for a bounded time each, under ASan and UBSan,
# starting from the committed corpus; prints one summary line per target (executions, coverage).
# Usage: fuzz/run_fuzzers.sh <build-dir> [seconds-per-target] [target...]
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)  # absolute: each target runs from its artifacts folder
seconds=${2:-60}
shift 2 || shift $#
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(scan_reply_fuzzer scan_format_fuzzer format_fuzzer option_text_fuzzer selector_fuzzer
           resource_name_fuzzer config_store_fuzzer ivic_strings_fuzzer sim_scpi_fuzz)
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=0
for t in "${targets[@]}"; do
  bin="$build/bin/$t"
  [ -x "$bin" ] || bin="$build/fuzz/$t"
  [ -x "$bin" ] || bin="$build/fuzz/sim_scpi/$t"
  if [ ! -x "$bin" ]; then echo "fuzz: $t not built"; failed=1; continue; fi
  seeds="$here/corpus/$t"
  [ "$t" = sim_scpi_fuzz ] && seeds="$here/sim_scpi/corpus"
  # New inputs go to a working corpus in the build folder; the committed one stays small.
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work" "$build/fuzz-artifacts/$t"
  log="$build/fuzz-$t.log"
  (cd "$build/fuzz-artifacts/$t" && "$bin" "$work" "$seeds" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t/") >"$log" 2>&1
  rc=$?
  execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -o 'cov: [0-9]*' | awk '{print $2}')
  printf 'fuzz: %-22s rc=%d executions=%s cov=%s seconds=%s\n' "$t" "$rc" "${execs:-?}" "${cov:-?}" "$seconds"
  [ $rc -eq 0 ] || { failed=1; tail -40 "$log"; }
done
exit $failed
