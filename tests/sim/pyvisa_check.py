#!/usr/bin/env python3
"""Drives halvx-sim with PyVISA and its pure-Python backend (pyvisa-py), a client no one here
wrote, over the raw socket ("TCPIP0::127.0.0.1::<port>::SOCKET") or over VXI-11
("TCPIP0::127.0.0.1::INSTR", found through the portmapper on port 111).

usage: pyvisa_check.py socket|vxi11 PATH-TO-HALVX-SIM
Exits 77 (skipped) when pyvisa or pyvisa-py cannot be imported, or for VXI-11 when no
portmapper answers on 127.0.0.1:111."""

import sys

from simproc import SKIP, Checks, Sim, portmapper_getport

try:
    import pyvisa
    import pyvisa_py  # noqa: F401  (the '@py' backend)
except ImportError as e:
    print("SKIP: PyVISA with pyvisa-py is not importable (%s); "
          "install the Debian packages python3-pyvisa and python3-pyvisa-py" % e)
    sys.exit(SKIP)


def main():
    mode, sim_path = sys.argv[1], sys.argv[2]
    if mode == "socket":
        args, expect = ["--port", "0", "--model", "HLX-130"], ["socket"]
    else:
        args, expect = ["--no-socket", "--vxi11", "--model", "HLX-130"], ["vxi11"]
    with Sim(sim_path, args, expect) as sim:
        if mode == "socket":
            resource = "TCPIP0::127.0.0.1::%d::SOCKET" % sim.port("socket")
        else:
            registered = portmapper_getport(0x0607AF)
            if registered != sim.port("vxi11"):
                print("SKIP: no portmapper on 127.0.0.1:111 knows halvx-sim (found %r); run as "
                      "root or start rpcbind" % (registered,))
                return SKIP
            resource = "TCPIP0::127.0.0.1::INSTR"
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource(resource, read_termination="\n", write_termination="\n",
                                timeout=2000)
        c = Checks()

        def identity():
            idn = inst.query("*IDN?")
            c.check("identity", idn.startswith("Tarnell,HLX-130,"), idn)

        def set_and_get():
            inst.write("*RST;*CLS")
            inst.write("VOLT 12.5")
            c.check("VOLT? after VOLT 12.5", float(inst.query("VOLT?")) == 12.5)
            c.check("VOLT? MAX", float(inst.query("VOLT? MAX")) == 60.0)
            c.check("CURR? MAX", float(inst.query("CURR? MAX")) == 3.0)

        def measure_compound():
            inst.write("CURR 3;:OUTP ON")
            values = inst.query_ascii_values("MEAS:CURR?;VOLT?", separator=";")
            c.check("MEAS:CURR?;VOLT? in CV", values == [1.25, 12.5], values)
            inst.write("OUTP OFF")

        def errors():
            inst.write("BOGUS:HEADER")
            c.check("-113", inst.query("SYST:ERR?") == '-113,"Undefined header"')
            inst.write_raw(b"\xff\xfe\x01junk\n")
            c.check("-101", inst.query("SYST:ERR?") == '-101,"Invalid character"')
            c.check("queue empty", inst.query("SYST:ERR?") == '0,"No error"')

        def time_out_then_recover():
            inst.write("SIM:FAULT:NOR ON,1")
            inst.timeout = 300
            try:
                inst.query("VOLT?")
                c.check("time-out on a dropped reply", False, "a reply came")
            except pyvisa.errors.VisaIOError as e:
                c.check("time-out on a dropped reply",
                        e.error_code == pyvisa.constants.StatusCode.error_timeout, e)
            inst.timeout = 2000
            c.check("usable after the time-out", inst.query("*OPC?") == "1")

        def garbage_and_oversize():
            inst.write("SIM:FAULT:GARB ON,1")
            inst.write("*OPC?")
            junk = inst.read_raw()
            c.check("garbage reply", junk != b"1\n" and len(junk) >= 24, junk)
            inst.write("SIM:FAULT:OVER 100000,1")
            big = inst.query("*OPC?")
            c.check("oversized reply read whole", len(big) == 100000 and big.startswith("1,"),
                    len(big))

        def vxi11_only():
            inst.write("*CLS;*OPC?")
            stb = inst.read_stb()
            c.check("read_stb shows MAV", stb & 0x10 == 0x10, stb)
            c.check("reply after read_stb", inst.read() == "1")
            inst.write("*IDN?")
            inst.clear()
            inst.timeout = 300
            try:
                inst.read()
                c.check("device clear drops the reply", False, "a reply came")
            except pyvisa.errors.VisaIOError:
                c.check("device clear drops the reply", True)
            inst.timeout = 2000
            inst.write("VOLT:TRIG 4;:TRIG:TRAN:SOUR BUS;:INIT:TRAN")
            inst.assert_trigger()
            c.check("device trigger applies the triggered level",
                    float(inst.query("VOLT?")) == 4.0)

        c.run("identity", identity)
        c.run("set and get", set_and_get)
        c.run("measure", measure_compound)
        c.run("errors", errors)
        c.run("time-out", time_out_then_recover)
        c.run("faults", garbage_and_oversize)
        if mode == "vxi11":
            c.run("vxi11", vxi11_only)
        inst.close()
        rm.close()
        status = sim.stop()
        c.check("clean stop on SIGTERM", status == 0, status)
        return c.finish()


if __name__ == "__main__":
    sys.exit(main())
