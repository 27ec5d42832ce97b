"""halvx.discover: argument checks anywhere; live, in a network namespace of the test's own (unshare
-rn), two emulators found by broadcast and by mDNS and listed once each."""
from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import halvx

# Runs inside the namespace: loopback up, two emulators with distinct serial numbers, one discovery;
# prints what was found as JSON.
_IN_NAMESPACE = textwrap.dedent("""
    import dataclasses, json, os, subprocess, sys
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    import halvx
    sims = []
    try:
        for address, serial in (("127.0.0.2", "PY-A"), ("127.0.0.3", "PY-B")):
            p = subprocess.Popen([os.environ["HALVX_SIM"], "--bind=" + address, "--port=0", "--vxi11", "--mdns",
                                  "--serial-number=" + serial], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            sims.append(p)
            # READY lines come in order; the mDNS one is the last of these transports.
            for line in p.stdout:
                if line.startswith(b"READY mdns"):
                    break
        found = halvx.discover(timeout=1500)
        print(json.dumps({"found": [dataclasses.asdict(f) for f in found], "notes": list(found.notes)}))
    finally:
        for p in sims:
            p.terminate()
            p.wait(timeout=10)
""")


def test_an_unknown_method_or_time_out_is_refused() -> None:
    with pytest.raises(ValueError, match="unknown discovery method 'usb'"):
        halvx.discover(methods=("usb",))
    for timeout in (0, -5, 60001):
        with pytest.raises(halvx.InvalidValueError, match="timeout_ms"):
            halvx.discover(timeout=timeout)


def test_two_emulators_are_found_once_each_with_their_resources() -> None:
    if "HALVX_SIM" not in os.environ:
        pytest.skip("halvx-sim is not part of this build")
    if not shutil.which("unshare") or not shutil.which("ip"):
        pytest.skip("unshare (util-linux) or ip (iproute2) is missing")
    probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True, text=True, timeout=30)
    if probe.returncode != 0:
        pytest.skip(f"no network namespace of our own: {probe.stderr.strip()}")
    run = subprocess.run(["unshare", "-rn", sys.executable, "-c", _IN_NAMESPACE], capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stderr
    result = json.loads(run.stdout)
    found = result["found"]
    assert [(f["host"], f["serial_number"]) for f in found] == [("127.0.0.2", "PY-A"), ("127.0.0.3", "PY-B")], result
    for f in found:
        assert f["manufacturer"] == "Tarnell" and f["model"] == "HLX-120"
        assert f["found_by"] == ["vxi11-broadcast", "mdns"]
        assert f["resource"] == f["vxi11_resource"] == f"TCPIP::{f['host']}::INSTR"
        assert f["socket_resource"].startswith(f"TCPIP::{f['host']}::") and f["socket_resource"].endswith("::SOCKET")
        assert f["hislip_resource"] == ""
    assert result["notes"] == []
