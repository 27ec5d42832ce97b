"""Helpers for the Python checks of halvx-sim: start the emulator, wait for its READY lines,
stop it whatever happens, and ask the portmapper at 127.0.0.1:111 for a port (a few lines of
ONC RPC, so the checks need nothing beyond the standard library and the client under test)."""

import os
import select
import signal
import socket
import struct
import subprocess
import time

SKIP = 77  # CTest SKIP_RETURN_CODE


class Sim:
    def __init__(self, sim_path, args, expect, timeout=20.0):
        self.proc = subprocess.Popen([sim_path] + args, stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        self.ready = {}
        self.output = b""
        deadline = time.monotonic() + timeout
        while not all(kind in self.ready for kind in expect):
            left = deadline - time.monotonic()
            if left <= 0:
                break
            r, _, _ = select.select([self.proc.stdout], [], [], left)
            if not r:
                break
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                break
            self.output += chunk
            for line in self.output.decode(errors="replace").splitlines():
                parts = line.split(" ", 2)
                if len(parts) == 3 and parts[0] == "READY":
                    self.ready[parts[1]] = parts[2]
        missing = [kind for kind in expect if kind not in self.ready]
        if missing:
            self.stop()
            raise RuntimeError("halvx-sim never reported %s; output: %r" % (missing, self.output))

    def port(self, kind):
        return int(self.ready[kind].rsplit(":", 1)[1])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def _die_with_parent():
    try:
        import ctypes
        ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def portmapper_getport(prog, vers=1, host="127.0.0.1", port=111, timeout=2.0):
    """GETPORT (program 100000 version 2, procedure 3) over TCP; None when nobody answers."""
    try:
        with socket.create_connection((host, port), timeout=timeout) as s:
            s.settimeout(timeout)
            call = struct.pack(">10I", 0x1234, 0, 2, 100000, 2, 3, 0, 0, 0, 0)
            call += struct.pack(">4I", prog, vers, 6, 0)
            s.sendall(struct.pack(">I", 0x80000000 | len(call)) + call)
            data = b""
            while len(data) < 4 + 28:  # record mark and a reply with one result word
                chunk = s.recv(4096)
                if not chunk:
                    return None
                data += chunk
            words = struct.unpack(">8I", data[:32])
            xid, mtype, stat, _flavor, _length, accept, result = words[1:8]
            if xid != 0x1234 or mtype != 1 or stat != 0 or accept != 0:
                return None
            return result
    except OSError:
        return None


class Checks:
    """Named checks; prints each result and a closing 'N passed, N failed' line."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, condition, detail=""):
        if condition:
            self.passed += 1
            print("ok   %s" % name)
        else:
            self.failed += 1
            print("FAIL %s %s" % (name, detail))

    def run(self, name, fn):
        try:
            fn()
        except Exception as e:  # a check that raises is a failed check, not a crash
            self.check(name, False, "raised %r" % (e,))

    def finish(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 0 if self.failed == 0 else 1
