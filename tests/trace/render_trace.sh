#!/bin/sh
# Renders the trace of a short live session with resources/trace.xslt (xsltproc), checks the
# HTML, and takes a screenshot of it in headless Chromium. Exits 77 (skipped) when either tool
# is missing. HALVX_TRACE_RENDER_DIR, when set, keeps the trace, the HTML and the screenshot.
set -eu
sample=$1
stylesheet=$2

for tool in xsltproc chromium; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "render_trace: $tool is not installed; skipped"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/halvx-render-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$sample" "$work/session.xml"
xsltproc --nonet --output "$work/session.html" "$stylesheet" "$work/session.xml"

fail() {
  echo "render_trace: $*" >&2
  exit 1
}
methods=$(grep -c '<Method ' "$work/session.xml")
rows=$(grep -c '<tr class="' "$work/session.html")
[ "$methods" -gt 5 ] || fail "only $methods records in the trace"
[ "$rows" -eq "$methods" ] || fail "$rows table rows for $methods records"
grep -q '<tr class="fail' "$work/session.html" || fail "no failed call stands out"
grep -q '<td class="result">0x8' "$work/session.html" || fail "no failing result in hex"
grep -q 'DISP:TEXT "&lt;Ready&gt;"' "$work/session.html" || fail "escaped string argument not shown"
grep -q '<td class="method">Close</td>' "$work/session.html" || fail "no Close row"

# A fresh profile and no network: the page is a local file.
timeout 90 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=1600,1000 \
  --screenshot="$work/session.png" "file://$work/session.html" >"$work/chromium.log" 2>&1 ||
  { cat "$work/chromium.log" >&2; fail "chromium failed"; }
[ -s "$work/session.png" ] || fail "no screenshot"
[ "$(head -c 4 "$work/session.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "screenshot is not a PNG"

if [ -n "${HALVX_TRACE_RENDER_DIR:-}" ]; then
  mkdir -p "$HALVX_TRACE_RENDER_DIR"
  cp "$work/session.xml" "$work/session.html" "$work/session.png" "$HALVX_TRACE_RENDER_DIR/"
fi
echo "render_trace: $methods records rendered and photographed"
