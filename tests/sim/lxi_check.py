#!/usr/bin/env python3
"""Drives halvx-sim with `lxi` from lxi-tools (liblxi, a client no one here wrote): over the raw
socket, and over VXI-11 when a portmapper on 127.0.0.1:111 knows the emulator.

usage: lxi_check.py PATH-TO-HALVX-SIM
Exits 77 (skipped) when `lxi` is not installed."""

import shutil
import subprocess
import sys

from simproc import SKIP, Checks, Sim, portmapper_getport


def lxi(*args):
    done = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "-t", "3"] + list(args),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return done.returncode, done.stdout.decode(errors="replace").strip()


def main():
    if shutil.which("lxi") is None:
        print("SKIP: lxi (Debian package lxi-tools) is not installed")
        return SKIP
    sim_path = sys.argv[1]
    c = Checks()
    with Sim(sim_path, ["--port", "0", "--vxi11"], ["socket", "vxi11"]) as sim:
        raw = ["-r", "-p", str(sim.port("socket"))]
        status, out = lxi(*raw, "*IDN?")
        c.check("raw socket *IDN?", status == 0 and out.startswith("Tarnell,HLX-120,"), out)
        lxi(*raw, "VOLT 3.5")
        status, out = lxi(*raw, "VOLT?")
        c.check("raw socket VOLT?", out == "3.5", out)
        if portmapper_getport(0x0607AF) == sim.port("vxi11"):
            status, out = lxi("*IDN?")
            c.check("vxi11 *IDN?", status == 0 and out.startswith("Tarnell,HLX-120,"), out)
            lxi("VOLT 4.5")
            status, out = lxi("MEAS:VOLT?;:VOLT?")
            c.check("vxi11 compound query", out == "0;4.5", out)
        else:
            print("note: no portmapper on 127.0.0.1:111 knows halvx-sim; VXI-11 part not run")
        c.check("clean stop", sim.stop() == 0)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
