"""Ramps and sequences from Python: reports, the CSV reader, bad input refused before anything is
sent, aborts by a progress callback, by abort_run() from another thread and by Ctrl-C (SIGINT)
ending in the safe state, and a repeated sequence live against halvx-sim."""
from __future__ import annotations

import os
import signal
import threading
from pathlib import Path
from typing import List

import pytest

import halvx


def test_ramp_report_in_simulation(drv) -> None:
    report = drv.ramp_voltage(1.0, rate=20)
    assert (report.start, report.target, report.reached) == (0.0, 1.0, 1.0)
    assert (report.steps_planned, report.steps_sent) == (3, 3)
    assert report.planned == pytest.approx(0.05)
    assert 0 <= report.end_drift < 0.1 and not report.aborted
    assert drv.output.voltage_level == 1.0
    report = drv.ramp_current_limit(0.5, 10, period=0.01)
    assert report.reached == 0.5 and drv.output.current_limit == 0.5


def test_csv_reader(tmp_path: Path) -> None:
    path = tmp_path / "steps.csv"
    path.write_text("voltage,current,dwell,ramp\n# warm-up\n2,1,0.5,\n4,1,1,2\n")
    assert halvx.read_sequence_csv(path) == [halvx.Step(2, 1, 0.5, 0), halvx.Step(4, 1, 1, 2)]
    path.write_text("voltage,current,dwell\n2,1,0.5\n3,1\n")
    with pytest.raises(halvx.InvalidFileFormatError, match=r"steps\.csv:3: missing column dwell"):
        halvx.read_sequence_csv(str(path))
    with pytest.raises(halvx.HalvexFileNotFoundError):
        halvx.read_sequence_csv(tmp_path / "none.csv")


def test_bad_input_is_refused_before_anything_is_sent(drv, tmp_path: Path) -> None:
    drv.output.voltage_level = 1.5
    bad = tmp_path / "bad.csv"
    bad.write_text("voltage,current,dwell\n1,x,1\n")
    cases = [
        (lambda: drv.ramp_voltage(-1, 10), halvx.InvalidValueError, "target must be a number of 0 or more"),
        (lambda: drv.ramp_voltage(2, 0), halvx.InvalidValueError, "rate 0 per second"),
        (lambda: drv.ramp_voltage(2, 10, period=20), halvx.InvalidValueError, "period 20 s"),
        (lambda: drv.ramp_voltage(2, "fast"), TypeError, "rate is a number"),  # type: ignore[arg-type]
        (lambda: drv.run_sequence([(1, -1, 1)]), halvx.InvalidValueError, "step 1: current -1"),
        (lambda: drv.run_sequence([]), ValueError, "at least one step"),
        (lambda: drv.run_sequence([(1, 1)]), ValueError, "step 1"),  # type: ignore[list-item]
        (lambda: drv.run_sequence([(1, 1, 1)], repeat=-1), ValueError, "repeat"),
        (lambda: drv.run_sequence(str(bad)), halvx.InvalidFileFormatError, "bad.csv:2: bad number 'x' for current"),
    ]
    for call, kind, says in cases:
        with pytest.raises(kind, match=says):
            call()
    assert drv.output.voltage_level == 1.5


def test_a_progress_callback_aborts_into_the_safe_state(drv) -> None:
    seen: List[halvx.Progress] = []

    def progress(p: halvx.Progress) -> bool:
        seen.append(p)
        return not (p.step == 2 and p.step_started)

    with pytest.raises(halvx.RunAborted, match="aborted; the output is in the safe state") as caught:
        drv.run_sequence([(3, 1, 0.02), (5, 1, 10)], repeat=0, progress=progress, safe_rate=100)
    report = caught.value.report
    assert isinstance(report, halvx.SequenceReport)
    assert report.aborted and report.safe_state and report.step == 2 and report.steps_done == 1
    assert seen[-1].phase == "safe state"
    assert drv.output.voltage_level == 0 and drv.output.enabled is False

    class Stop(Exception):
        pass

    def raises(p: halvx.Progress) -> bool:
        if p.step == 2:
            raise Stop()
        return True

    drv.output.voltage_level = 2
    with pytest.raises(Stop):  # the callback's own exception, once the output is safe
        drv.ramp_voltage(4, 10, progress=raises, safe_rate=100)
    assert drv.output.voltage_level == 0 and drv.output.enabled is False


def test_abort_run_from_another_thread(drv) -> None:
    started = threading.Event()

    def progress(p: halvx.Progress) -> None:
        if p.step_started:
            started.set()

    aborter = threading.Thread(target=lambda: (started.wait(10), drv.abort_run()))
    aborter.start()
    with pytest.raises(halvx.RunAborted) as caught:
        drv.run_sequence([(2, 1, 60)], progress=progress)
    aborter.join(10)
    assert caught.value.report is not None and caught.value.report.safe_state
    drv.abort_run()  # nothing runs: nothing happens, and the next run is not aborted
    assert drv.ramp_voltage(1, 100).reached == 1


def test_ctrl_c_aborts_into_the_safe_state_then_raises(drv) -> None:
    assert threading.current_thread() is threading.main_thread()
    before = signal.getsignal(signal.SIGINT)

    def progress(p: halvx.Progress) -> None:
        if p.step == 2 and p.step_started:
            # As a terminal would: the signal comes from elsewhere, at a moment of its own.
            threading.Thread(target=os.kill, args=(os.getpid(), signal.SIGINT)).start()

    with pytest.raises(KeyboardInterrupt):
        drv.run_sequence([(3, 1, 0.02), (6, 1, 60)], progress=progress, safe_rate=200)
    assert drv.output.voltage_level == 0 and drv.output.enabled is False
    assert signal.getsignal(signal.SIGINT) is before


@pytest.fixture
def live(sim):
    with halvx.Driver(sim.socket_resource, reset=True) as session:
        yield session


def test_live_sequence_with_repeats(live, tmp_path: Path) -> None:
    path = tmp_path / "steps.csv"
    path.write_text("voltage,current,dwell,ramp\n3,1,0.05,\n5,0.5,0.05,50\n1,0.25,0,\n")
    held: List[tuple] = []

    def progress(p: halvx.Progress) -> None:
        if p.phase == "dwell" and not held or (p.phase == "dwell" and held[-1][:2] != (p.pass_, p.step)):
            # The emulator's own set points while the step holds.
            held.append((p.pass_, p.step, float(live.system.direct_io.query("VOLT?")),
                         float(live.system.direct_io.query("CURR?"))))

    report = live.run_sequence(path, repeat=2, progress=progress)
    assert (report.steps_done, report.passes_done) == (6, 2)
    assert report.end_drift <= 0.1
    assert held == [(1, 1, 3.0, 1.0), (1, 2, 5.0, 0.5), (2, 1, 3.0, 1.0), (2, 2, 5.0, 0.5)]
    assert live.system.direct_io.query("VOLT?;:CURR?;:OUTP?") == "1;0.25;1"
