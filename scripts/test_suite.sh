#!/usr/bin/env bash
# make test's quiet runner: builds a configured folder and runs its ctest, with the
# whole output in logs there, and prints one line per test binary and, on a failure,
# the failing build's errors or the failing tests' output in full.
# Usage: scripts/test_suite.sh NAME DIR [VAR=VALUE...]   (JOBS: parallel jobs;
#        CTEST_ARGS: more arguments for ctest, such as -E REGEX)
#        scripts/test_suite.sh --total DIR...           the sum of the suites' counts
set -uo pipefail

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if [ "${1:-}" = "--total" ]; then
  shift
  passed=0 failed=0 skipped=0
  for dir in "$@"; do
    [ -f "$dir/test-counts" ] || continue
    read -r p f s < "$dir/test-counts"
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  done
  echo "total: $passed passed, $failed failed, $skipped skipped"
  exit 0
fi

name=$1 dir=$2
shift 2
build_log=$dir/build.log
ctest_log=$dir/ctest.log
rm -f "$dir/test-counts"

# The build: its progress lines say nothing a person needs; the rest (errors,
# warnings, which a BVQ_WERROR build fails on) is shown whole.
if ! cmake --build "$dir" -j"$jobs" > "$build_log" 2>&1; then
  echo "$name: the build in $dir/ failed (the whole log: $build_log):"
  grep -v -E '^\[ *[0-9]+%\] (Building|Linking|Built target|Generating)|^g?make(\[[0-9]+\])?: (Entering|Leaving)' \
    "$build_log"
  exit 1
fi

# Which tests each label holds (each test binary is one), read before the run,
# since every ctest call starts its full log (LastTest.log) anew.
declare -A label_ids
labels=$(cd "$dir" && ctest --print-labels | sed -n -E 's/^  +//p')
for label in $labels; do
  label_ids[$label]=$(cd "$dir" && ctest -N -L "^${label}\$" | sed -n -E 's/^ *Test +#([0-9]+): .*/\1/p')
done

start=$(date +%s)
# shellcheck disable=SC2086  # CTEST_ARGS is words on purpose
(cd "$dir" && env "$@" ctest -j"$jobs" --output-on-failure ${CTEST_ARGS:-}) > "$ctest_log" 2>&1
status=$?
seconds=$(($(date +%s) - start))

if ! grep -q -E 'tests passed, [0-9]+ tests? failed out of' "$ctest_log"; then
  # No tests (GoogleTest missing says so at configure time), or ctest could not run.
  echo "$name: ctest ran no test in $dir/:"
  tail -n 20 "$ctest_log"
  [ "$status" -eq 0 ] && echo "0 0 0" > "$dir/test-counts"
  exit "$status"
fi

# Test numbers by ctest's own lists at the end: failed ones (a timeout or a
# missing binary among them) and those that did not run (skipped, disabled).
listed() {
  awk -v head="$1" -v full="${2:-}" '
    $0 ~ "^The following tests " { on = ($0 ~ head); next }
    on && /^\t *[0-9]+ - / { sub(/^\t */, ""); if (!full) sub(/ .*/, ""); print; next }
    on && !/^\t/ { on = 0 }' "$ctest_log"
}
failed_ids=" $(listed 'FAILED' | tr '\n' ' ')"
skipped_ids=" $(listed 'did not run' | tr '\n' ' ')"
all_ids=$(sed -n -E 's/^ *[0-9]+\/[0-9]+ Test +#([0-9]+): .*/\1/p' "$ctest_log")

# Why tests were skipped: the line after GoogleTest's "Skipped", in ctest's full log.
last_log=$dir/Testing/Temporary/LastTest.log
reason_of() {
  awk -v want="$1" '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); current = $0; next }
    current == want && /: Skipped$/ { getline; print; exit }' "$last_log" 2>/dev/null
}

# One line per label; a test without one is a line of its own.
declare -A seen
summary=""
total_p=0 total_f=0 total_s=0
add_group() {
  local label=$1 ids=$2 p=0 f=0 s=0 id why="" line
  for id in $ids; do
    seen[$id]=1
    if [[ "$failed_ids" == *" $id "* ]]; then f=$((f + 1))
    elif [[ "$skipped_ids" == *" $id "* ]]; then
      s=$((s + 1))
      [ -n "$why" ] || why=$(reason_of "$(sed -n -E "s/^ *[0-9]+\/[0-9]+ Test +#$id: ([^ ]+) .*/\1/p" "$ctest_log")")
    else p=$((p + 1)); fi
  done
  [ $((p + f + s)) -gt 0 ] || return 0
  line=$(printf '  %-18s %4d passed' "$label" "$p")
  [ "$f" -eq 0 ] || line+=", $f FAILED"
  [ "$s" -eq 0 ] || line+=", $s skipped${why:+ ($why)}"
  summary+="$line"$'\n'
  total_p=$((total_p + p)) total_f=$((total_f + f)) total_s=$((total_s + s))
}
for label in $labels; do add_group "$label" "${label_ids[$label]}"; done
for id in $all_ids; do
  [ -n "${seen[$id]:-}" ] && continue
  add_group "$(sed -n -E "s/^ *[0-9]+\/[0-9]+ Test +#$id: ([^ ]+) .*/\1/p" "$ctest_log")" "$id"
done

echo "$name: $total_p passed, $total_f failed, $total_s skipped in ${seconds} s ($dir/; ctest's output: $ctest_log)"
printf '%s' "$summary"
echo "$total_p $total_f $total_s" > "$dir/test-counts"

if [ "$status" -ne 0 ] || [ "$total_f" -ne 0 ]; then
  echo
  while read -r id _ test_name why; do
    echo "==== $name: $test_name $why; alone: (cd $dir && ctest -R '^$test_name\$' --output-on-failure)"
    # ctest's full record of the test: its command, its output, why it failed.
    awk -v want="$test_name" '
      /^[0-9]+\/[0-9]+ Testing: / { t = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", t); on = (t == want) }
      on { print }
      on && index($0, "\"" want "\" time elapsed:") == 1 { on = 0 }' "$last_log"
  done < <(listed FAILED full)
  [ "$total_f" -ne 0 ] || { echo "$name: ctest ended with status $status:"; tail -n 20 "$ctest_log"; }
  echo "$name: $total_f failed (listed above; the whole run in $ctest_log)"
  exit 1
fi
