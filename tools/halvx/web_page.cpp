// The live view's page: one self-contained HTML document (inline CSS and script, a canvas chart),
// fed by the server's event stream and linking the CSV of the samples.
#include "web_page.h"

namespace halvx::cli {
namespace {

// The placeholder the server replaces with the instrument's name (HTML-escaped).
constexpr std::string_view kTitleMark = "@TITLE@";

// The script expects each plain event to be a JSON sample with seq, t, v, i, p, vset, ilim, out,
// ovp, ocp and wdog, and "status" events with up and error. add() drops any sample whose seq is
// not above the last seen, keeps the newest 1200, and queues one redraw per animation frame
// however many arrive. range() gives each series its own scale whose low end includes zero, with
// 5% top headroom: voltages 4.9 to 5.1 span 0 to 5.355, a series stuck at 0 spans 0 to 1.05. Only
// voltage and current get axis labels.
constexpr std::string_view kPage = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>halvx live: @TITLE@</title>
<style>
  body { font: 14px/1.4 system-ui, sans-serif; margin: 16px; color: #222; background: #fafafa; }
  h1 { font-size: 18px; margin: 0 0 8px; }
  .row { display: flex; flex-wrap: wrap; gap: 12px; margin-bottom: 12px; }
  .box { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 8px 12px; min-width: 120px; }
  .box .label { font-size: 12px; color: #666; }
  .box .value { font-size: 20px; font-variant-numeric: tabular-nums; }
  #protection[data-tripped="1"] { color: #fff; background: #c62828; border-color: #c62828; }
  #protection[data-tripped="1"] .label { color: #fdd; }
  #link[data-up="0"] { color: #c62828; }
  canvas { background: #fff; border: 1px solid #ddd; border-radius: 6px; width: 100%; max-width: 960px; }
  .legend span { margin-right: 16px; }
  .v { color: #1565c0; } .i { color: #c62828; } .p { color: #2e7d32; }
</style>
</head>
<body>
<h1>halvx live: @TITLE@</h1>
<div class="row">
  <div class="box"><div class="label">voltage</div><div class="value v" id="voltage">-</div></div>
  <div class="box"><div class="label">current</div><div class="value i" id="current">-</div></div>
  <div class="box"><div class="label">power</div><div class="value p" id="power">-</div></div>
  <div class="box"><div class="label">set voltage / current limit</div><div class="value" id="setpoints">-</div></div>
  <div class="box"><div class="label">output</div><div class="value" id="output">-</div></div>
  <div class="box" id="protection" data-tripped="0"><div class="label">protection</div>
    <div class="value" id="protection-state">-</div></div>
</div>
<div class="row">
  <div class="box"><div class="label">instrument</div><div class="value" id="link" data-up="1">connecting</div></div>
  <div class="box"><div class="label">samples</div><div class="value" id="count">0</div></div>
  <div class="box"><div class="label">download</div><div class="value"><a href="samples.csv" download>samples.csv</a></div></div>
</div>
<canvas id="chart" width="960" height="360"></canvas>
<div class="legend"><span class="v">&#9632; voltage (V, left)</span><span class="i">&#9632; current (A, right)</span>
<span class="p">&#9632; power (W, scaled to the top)</span></div>
<script>
"use strict";
const MAX_POINTS = 1200;
const points = [];
let count = 0, lastSeq = 0, drawPending = false;
const $ = (id) => document.getElementById(id);

function fixed(x, d) { return Number.isFinite(x) ? x.toFixed(d) : "-"; }

function show(s) {
  $("voltage").textContent = fixed(s.v, 3) + " V";
  $("current").textContent = fixed(s.i, 4) + " A";
  $("power").textContent = fixed(s.p, 3) + " W";
  $("setpoints").textContent = fixed(s.vset, 3) + " V / " + fixed(s.ilim, 4) + " A";
  $("output").textContent = s.out ? "on" : "off";
  const tripped = [];
  if (s.ovp) tripped.push("over-voltage");
  if (s.ocp) tripped.push("over-current");
  if (s.wdog) tripped.push("watchdog");
  $("protection").dataset.tripped = tripped.length ? "1" : "0";
  $("protection-state").textContent = tripped.length ? "tripped: " + tripped.join(", ") : "none";
}

function range(key) {
  let lo = Infinity, hi = -Infinity;
  for (const p of points) { lo = Math.min(lo, p[key]); hi = Math.max(hi, p[key]); }
  if (!Number.isFinite(lo)) return [0, 1];
  lo = Math.min(lo, 0);
  if (hi - lo < 1e-9) hi = lo + 1;
  return [lo, hi * 1.05];
}

function draw() {
  drawPending = false;
  const c = $("chart"), g = c.getContext("2d");
  const W = c.width, H = c.height, L = 56, R = 56, T = 12, B = 28;
  g.clearRect(0, 0, W, H);
  g.strokeStyle = "#ddd"; g.lineWidth = 1; g.font = "11px system-ui, sans-serif";
  for (let k = 0; k <= 4; k++) {
    const y = T + (H - T - B) * k / 4;
    g.beginPath(); g.moveTo(L, y); g.lineTo(W - R, y); g.stroke();
  }
  if (points.length === 0) return;
  const t0 = points[0].t, t1 = Math.max(points[points.length - 1].t, t0 + 1e-6);
  const x = (t) => L + (W - L - R) * (t - t0) / (t1 - t0);
  const series = [["v", "#1565c0", 0], ["i", "#c62828", 1], ["p", "#2e7d32", 2]];
  for (const [key, colour, side] of series) {
    const [lo, hi] = range(key);
    const y = (val) => H - B - (H - T - B) * (val - lo) / (hi - lo);
    g.strokeStyle = colour; g.lineWidth = 1.5; g.beginPath();
    points.forEach((p, n) => n ? g.lineTo(x(p.t), y(p[key])) : g.moveTo(x(p.t), y(p[key])));
    g.stroke();
    g.fillStyle = colour;
    if (side === 0) { g.textAlign = "right"; g.fillText(hi.toPrecision(3), L - 4, T + 8); g.fillText(lo.toPrecision(3), L - 4, H - B); }
    if (side === 1) { g.textAlign = "left"; g.fillText(hi.toPrecision(3), W - R + 4, T + 8); g.fillText(lo.toPrecision(3), W - R + 4, H - B); }
  }
  g.fillStyle = "#666"; g.textAlign = "center";
  g.fillText(t0.toFixed(1) + " s", L, H - 8); g.fillText(t1.toFixed(1) + " s", W - R, H - 8);
}

function add(s) {
  if (s.seq <= lastSeq) return;  // sent again after a reconnection
  lastSeq = s.seq;
  points.push(s);
  if (points.length > MAX_POINTS) points.shift();
  count++;
  $("count").textContent = String(count);
  show(s);
  if (!drawPending) { drawPending = true; requestAnimationFrame(draw); }
}

const events = new EventSource("events");
events.onmessage = (e) => { try { add(JSON.parse(e.data)); } catch (err) { /* a torn message: the next comes */ } };
events.addEventListener("status", (e) => {
  try {
    const st = JSON.parse(e.data);
    $("link").dataset.up = st.up ? "1" : "0";
    $("link").textContent = st.up ? "connected" : "unreachable" + (st.error ? ": " + st.error : "");
  } catch (err) { /* ignored as above */ }
});
events.onerror = () => { $("link").dataset.up = "0"; $("link").textContent = "server unreachable, retrying"; };
draw();
</script>
</body>
</html>
)HTML";

// Replaces the five characters that are special in HTML text and quoted attributes, so "A&B <1>"
// becomes "A&amp;B &lt;1&gt;".
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  // The input is walked byte by byte, so multi-byte UTF-8 characters pass through unchanged and an
  // empty name gives an empty title.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Every other byte is copied as it is.
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Builds a fresh copy of the page with the escaped instrument name in both the window title and
// the heading.
std::string LiveViewPage(std::string_view instrument) {
  // Escaping once before the loop gives every occurrence the same text.
  const std::string title = HtmlEscaped(instrument);
  std::string page(kPage);
  // The search resumes just after the inserted title, so a name that itself contains the
  // placeholder is not replaced again and the loop always ends.
  for (std::size_t at = page.find(kTitleMark); at != std::string::npos; at = page.find(kTitleMark, at + title.size()))
    page.replace(at, kTitleMark.size(), title);
  return page;
}

}  // namespace halvx::cli
