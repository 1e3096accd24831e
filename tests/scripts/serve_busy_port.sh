#!/usr/bin/env bash
# vanta-serve on a port another server already listens on must fail, not share the port.
# Usage: serve_busy_port.sh BUILD_FOLDER
set -euo pipefail
serve="$1/app/vanta-serve"
work=$(mktemp -d)
first=""
cleanup() {
  [[ -n "$first" ]] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/one" "$work/two"
echo one > "$work/one/who.txt"
echo two > "$work/two/who.txt"

: > "$work/one.log"
"$serve" --root "$work/one" --port 0 > "$work/one.log" 2>&1 &
first=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|.*serving .* on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/one.log")
  [[ -n "$port" ]] && break
  sleep 0.05
done
[[ -n "$port" ]] || { echo "the first server did not start:"; cat "$work/one.log"; exit 1; }

status=0
timeout 10 "$serve" --root "$work/two" --port "$port" > "$work/two.log" 2>&1 || status=$?
if [[ $status -eq 0 || $status -eq 124 ]]; then
  echo "a second server on busy port $port did not fail (status $status):"
  cat "$work/two.log"
  exit 1
fi
grep -q "cannot listen on 127.0.0.1:$port" "$work/two.log" || { echo "no clear error:"; cat "$work/two.log"; exit 1; }
if grep -q "serving" "$work/two.log"; then echo "the second server claimed to serve"; exit 1; fi
echo "busy port refused with status $status"
