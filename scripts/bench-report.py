#!/usr/bin/env python3
"""Prints benchmark results as one table of ratios against the baseline each benchmark names in
its label ("baseline=<name>"; a name without its "/real_time"-style suffixes also matches).

Per row: the median over the repetitions of the wall time and of the client's CPU time per
iteration, each with its min-max spread, and both as ratios to the baseline's medians. A row
with a "client_cpu_ns" counter (a client in a child process) reports that as its CPU time; rows
with a rate (items_per_second) or a "bytes_per_session" counter show it in the last column, and a
rate row's ratio is its rate over the baseline's (higher is better there)."""
import json
import statistics
import sys
from collections import defaultdict


def load(paths):
    rows = defaultdict(lambda: defaultdict(list))
    labels, places = {}, {}
    for file_index, path in enumerate(paths):
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            name = b["run_name"]
            # Repetitions may come interleaved: rows keep the order the program declares them in.
            if name not in places:
                places[name] = (file_index, b.get("family_index", len(places)),
                                b.get("per_family_instance_index", 0))
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            r = rows[name]
            r["wall"].append(b["real_time"] * scale)
            r["cpu"].append(b["client_cpu_ns"] if "client_cpu_ns" in b else b["cpu_time"] * scale)
            for key in ("items_per_second", "bytes_per_session"):
                if key in b:
                    r[key].append(b[key])
            if b.get("label"):
                labels[name] = b["label"]
    order = sorted(places, key=places.get)
    return rows, labels, order


def resolve(name, rows):
    if name in rows:
        return name
    matches = sorted((n for n in rows if n.startswith(name + "/")), key=len)
    return matches[0] if matches else None


def fmt_ns(v):
    return f"{v / 1000:.2f}us" if v >= 10000 else f"{v:.1f}ns"


def spread(values):
    return f"{fmt_ns(min(values))}-{fmt_ns(max(values))}"


def main(paths):
    rows, labels, order = load(paths)
    med = {n: {k: statistics.median(v) for k, v in r.items() if v} for n, r in rows.items()}
    header = (f"{'benchmark':52} {'wall':>10} {'wall min-max':>21} {'cpu':>10} {'cpu min-max':>21} "
              f"{'wall x':>7} {'cpu x':>7} {'other':>16}  baseline")
    print(header)
    print("-" * len(header))
    for name in order:
        r, m = rows[name], med[name]
        base = labels.get(name, "")
        bname = resolve(base.split("=", 1)[1], rows) if base.startswith("baseline=") else None
        wall_x = cpu_x = ""
        other = ""
        if "items_per_second" in m:
            other = f"{m['items_per_second']:.0f} calls/s"
        elif "bytes_per_session" in m:
            other = f"{m['bytes_per_session'] / 1024:.1f} KiB/sess"
        if bname:
            b = med[bname]
            if "items_per_second" in m and "items_per_second" in b:
                wall_x = f"{m['items_per_second'] / b['items_per_second']:.2f}T"
            else:
                wall_x = f"{m['wall'] / b['wall']:.2f}"
                cpu_x = f"{m['cpu'] / b['cpu']:.2f}" if b["cpu"] > 0 else ""
        elif base.startswith("baseline="):
            bname = base.split("=", 1)[1] + " (missing)"
        print(f"{name:52} {fmt_ns(m['wall']):>10} {spread(r['wall']):>21} {fmt_ns(m['cpu']):>10} "
              f"{spread(r['cpu']):>21} {wall_x:>7} {cpu_x:>7} {other:>16}  {bname or ''}")
    print()
    print("wall, cpu: medians per iteration over the repetitions (min-max shown); wall x, cpu x: the")
    print("row's median over its baseline's, measured in the same run; T: throughput ratio (higher is better).")


if __name__ == "__main__":
    main(sys.argv[1:])
