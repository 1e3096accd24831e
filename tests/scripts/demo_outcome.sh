#!/usr/bin/env bash
# scripts/demo as its header gives it: the usage it shows works, and its exit status tells whether
# the demo got through (a busy server port, a failed update). Runs the real script on this build's
# host, server and demo content, with stand-ins for the package and build tools on PATH.
# Usage: demo_outcome.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
source_folder="$1"
built="$2"
work=$(mktemp -d)
blocker=""
cleanup() {
  [[ -n "$blocker" ]] && kill "$blocker" 2>/dev/null && wait "$blocker" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin"
for tool in dpkg-query:'printf "install ok installed"' id:'echo 0' apt-get:'exit 0' cmake:'exit 0'; do
  printf '#!/usr/bin/env bash\n%s\n' "${tool#*:}" > "$work/bin/${tool%%:*}"
  chmod +x "$work/bin/${tool%%:*}"
done
export PATH="$work/bin:$PATH"
fail() { echo "FAIL: $*"; exit 1; }

# A build folder of this build's programs, with the published content or an empty server folder.
Folder() {  # name, server folder
  mkdir -p "$work/$1"
  ln -s "$built/app" "$work/$1/app"
  ln -s "$2" "$work/$1/demo-server"
  echo "$work/$1"
}

# 1. The usage of the header, on any free port: the demo gets through and exits 0.
status=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY VANTA_BUILD_DIR=$(Folder good "$built/demo-server") VANTA_DEMO_PORT=0 \
  "$source_folder/scripts/demo" --seconds 8 2>"$work/good.err") || status=$?
[[ $status -eq 0 ]] || fail "scripts/demo --seconds 8 failed ($status): $(tail -n 5 "$work/good.err")"
# Without a display the result is the picture of the main page, and only its path is printed.
[[ "$out" == "$work/good/demo-data/main-page.png" ]] || fail "scripts/demo printed \"$out\" instead of the screenshot's path"
[[ "$(head -c 8 "$out" | od -An -tx1 | tr -d ' ')" == "89504e470d0a1a0a" ]] || fail "$out is not a PNG"
grep -q "home_loading_finish normal" "$work/good.err" || fail "the launch did not finish normally"

# 2. The server's port is taken: the demo stops at once with an error.
mkdir -p "$work/other"
: > "$work/blocker.log"
"$built/app/vanta-serve" --root "$work/other" --port 0 > "$work/blocker.log" 2>&1 &
blocker=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|.*on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/blocker.log")
  [[ -n "$port" ]] && break
  sleep 0.05
done
[[ -n "$port" ]] || fail "the blocking server did not start"
status=0
VANTA_BUILD_DIR=$(Folder busy "$built/demo-server") VANTA_DEMO_PORT=$port timeout 60 \
  "$source_folder/scripts/demo" --seconds 10 >/dev/null 2>"$work/busy.err" || status=$?
[[ $status -ne 0 && $status -ne 124 ]] || fail "a busy port gave status $status"
grep -q "content server did not start on 127.0.0.1:$port" "$work/busy.err" || fail "no clear error: $(cat "$work/busy.err")"
if grep -q "vanta-host: platform" "$work/busy.err"; then fail "the host ran without its server"; fi

# 3. The server has no content: the update and the sub-app fail, and so does the demo.
mkdir -p "$work/empty"
status=0
VANTA_BUILD_DIR=$(Folder empty "$work/empty") VANTA_DEMO_PORT=0 \
  "$source_folder/scripts/demo" --seconds 10 >/dev/null 2>"$work/empty.err" || status=$?
[[ $status -eq 1 ]] || fail "a failed update gave status $status"
grep -q "the update of the main content did not succeed" "$work/empty.err" || fail "no clear error: $(tail -n 3 "$work/empty.err")"
echo "the demo's exit status tells its outcome"
