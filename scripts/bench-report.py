#!/usr/bin/env python3
"""Prints benchmark results as ratios against the baseline each benchmark names in its label
("baseline=<name>"), with the median and the min-max spread over the repetitions."""
import json
import statistics
import sys
from collections import defaultdict


def main(paths):
    times = defaultdict(list)
    labels = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration":
                continue
            name = b["run_name"]
            times[name].append(b["cpu_time"] if b.get("time_unit") == "ns" else b["cpu_time"])
            if b.get("label"):
                labels[name] = b["label"]
    print(f"{'benchmark':50} {'median ns':>12} {'min-max ns':>20} {'ratio':>8}  baseline")
    for name in sorted(times):
        t = times[name]
        med = statistics.median(t)
        base = labels.get(name, "")
        ratio = ""
        if base.startswith("baseline="):
            bname = base.split("=", 1)[1]
            if bname in times:
                ratio = f"{med / statistics.median(times[bname]):.1f}x"
        print(f"{name:50} {med:12.1f} {min(t):9.1f}-{max(t):<10.1f} {ratio:>8}  {base.replace('baseline=', '')}")


if __name__ == "__main__":
    main(sys.argv[1:])
