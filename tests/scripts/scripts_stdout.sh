#!/usr/bin/env bash
# The scripts hand results over standard output (scripts/build prints its folder there), so nothing
# else may reach it: not apt-get, not the build tools, even when a package had to be installed.
# Runs the real scripts with stand-ins for apt-get, dpkg-query, id, cmake and ctest on PATH.
# Usage: scripts_stdout.sh SOURCE_FOLDER
set -euo pipefail
source_folder="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"

stand_in() {  # name, body
  printf '#!/usr/bin/env bash\n%s\n' "$2" > "$work/bin/$1"
  chmod +x "$work/bin/$1"
}
# One package is missing; everyone talks on standard output, as the real tools do.
stand_in dpkg-query 'for a; do last="$a"; done
if [[ "$last" == "libcpp-httplib-dev" ]]; then echo "dpkg-query: no packages found matching $last"; exit 1; fi
printf "install ok installed"'
stand_in id 'echo 0'
stand_in apt-get 'echo "Reading package lists... Done"; echo "apt-get $*" >> "'"$work"'/apt.log"; echo "Setting up libcpp-httplib-dev ..."'
stand_in cmake 'echo "-- Configuring done"; echo "[1/1] Linking CXX executable vanta-host"; echo "cmake $*" >> "'"$work"'/cmake.log"'
stand_in ctest 'echo "ctest $*" >> "'"$work"'/ctest.log"; echo "100% tests passed"'

export PATH="$work/bin:$PATH"
export VANTA_BUILD_DIR="$work/build"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$source_folder/scripts/build" 2>"$work/build.err") || fail "scripts/build failed: $(cat "$work/build.err")"
[[ "$out" == "$work/build" ]] || fail "scripts/build printed more than its folder: '$out'"
grep -q "apt-get install -y -qq --no-install-recommends libcpp-httplib-dev" "$work/apt.log" || fail "the missing package was not installed"
grep -q "Setting up" "$work/build.err" || fail "apt's own output did not reach standard error"

out=$("$source_folder/scripts/build" --sanitize 2>/dev/null)
[[ "$out" == "$work/build" ]] || fail "scripts/build --sanitize printed '$out'"
grep -q "VANTA_SANITIZE=ON" "$work/cmake.log" || fail "--sanitize did not configure the sanitizers"

out=$("$source_folder/scripts/test" 2>/dev/null) || fail "scripts/test failed"
[[ "$out" == "100% tests passed" ]] || fail "scripts/test printed more than the test report: '$out'"
grep -q -- "--test-dir $work/build " "$work/ctest.log" || fail "ctest got another build folder: $(cat "$work/ctest.log")"

mkdir -p "$work/build/bench"
printf '#!/usr/bin/env bash\necho "BM_Tiny 1 ns"\necho "figure forwarded Lua event: ours 2 ns, anchor 1 ns, ratio 2.00x, target <= 3x, met"\n' \
  > "$work/build/bench/tiny_bench"
chmod +x "$work/build/bench/tiny_bench"
out=$("$source_folder/scripts/bench" 2>/dev/null) || fail "scripts/bench failed"
measured="figure forwarded Lua event: ours 2 ns, anchor 1 ns, ratio 2.00x, target <= 3x, met"
[[ "$out" == $'== tiny_bench\nBM_Tiny 1 ns\n'"$measured"$'\n== figures\n'"$measured"$'\n'* ]] ||
  fail "scripts/bench printed more than its results: '$out'"
# The figures close the output, one line each, the unmeasured ones as missed.
tail -n +5 <<<"$out" | grep -qv '^figure ' && fail "scripts/bench ended with other lines: '$out'"
[[ $(grep -c '^figure .*: not measured in this run, missed$' <<<"$out") == 7 ]] ||
  fail "scripts/bench did not list the unmeasured figures: '$out'"
echo "standard output carries only the results"
