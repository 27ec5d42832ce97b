"""Shared fixtures: the library under test, simulated sessions and a halvx-sim process."""
from __future__ import annotations

import os
import selectors
import subprocess
import time
from pathlib import Path
from typing import Dict, Iterator

import pytest

import halvx

REPO = Path(__file__).resolve().parents[2]
HEADER = Path(os.environ.get("HALVX_HEADER", REPO / "include" / "halvx.h"))
# The VISA layer's status codes, which the library passes through.
VISA_STATUS_HEADER = REPO / "src" / "platform" / "visa" / "visa_status.h"
# A resource that nothing answers: simulated sessions never open it.
SIMULATED_RESOURCE = "TCPIP0::127.0.0.1::5025::SOCKET"
READY_TIMEOUT_S = 10.0


@pytest.fixture
def drv() -> Iterator[halvx.Driver]:
    with halvx.Driver(SIMULATED_RESOURCE, simulate=True) as session:
        yield session


class Simulator:
    """A halvx-sim process with the transports it announced on its READY lines."""

    def __init__(self, path: str, *args: str) -> None:
        self.process = subprocess.Popen([path, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.ready: Dict[str, str] = {}
        self._wait_for_ready("socket")

    def _wait_for_ready(self, transport: str) -> None:
        assert self.process.stdout is not None
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + READY_TIMEOUT_S
        pending = b""
        while transport not in self.ready:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not selector.select(remaining):
                self.stop()
                raise RuntimeError(f"halvx-sim printed no READY {transport} line in {READY_TIMEOUT_S} s")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                self.stop()
                raise RuntimeError("halvx-sim ended before it was ready")
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                words = line.decode().split()
                if len(words) == 3 and words[0] == "READY":
                    self.ready[words[1]] = words[2]
        selector.close()

    @property
    def socket_resource(self) -> str:
        host, port = self.ready["socket"].rsplit(":", 1)
        return f"TCPIP0::{host}::{port}::SOCKET"

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=5)
        if self.process.stdout:
            self.process.stdout.close()


@pytest.fixture(scope="module")
def sim() -> Iterator[Simulator]:
    path = os.environ.get("HALVX_SIM")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("halvx-sim is not built (HALVX_SIM names it)")
    simulator = Simulator(path, "--port=0", "--model=HLX-130")
    yield simulator
    simulator.stop()
