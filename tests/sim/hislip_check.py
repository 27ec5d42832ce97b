#!/usr/bin/env python3
"""halvx-sim's HiSLIP server driven by the tests' own client (hislip_client.py): both channels,
message ids and RMT, synchronized and overlapped mode, Interrupted, device clear, status query,
locks, remote/local, trigger, service requests, maximum message size and malformed input; the
HiSLIP faults; and the secure connection (TLS with a CA and certificates made here, SASL PLAIN
and ANONYMOUS).

usage: hislip_check.py PATH-TO-HALVX-SIM [unittest arguments, e.g. a class name]"""

import atexit
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import hislip_client as hc
from simproc import Sim

SIM = None  # the emulator's path, from the command line


def start(*args):
    return Sim(SIM, ["--no-socket", "--hislip=0"] + list(args), ["hislip"])


class HislipTestCase(unittest.TestCase):
    """One emulator for the class; each test opens its own sessions."""

    sim_args = ()

    @classmethod
    def setUpClass(cls):
        cls.sim = start(*cls.sim_args)
        cls.port = cls.sim.port("hislip")

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def session(self, **kw):
        c = hc.HislipClient(self.port, **kw)
        self.addCleanup(c.close)
        return c

    def assertClosed(self, sock, timeout=5.0):
        """The server closed the channel (anything still under way is read first)."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                hc.read_message(sock, max(0.01, deadline - time.monotonic()))
            except hc.Closed:
                return
            except hc.Timeout:
                self.fail("the channel stayed open")

    def assertNothingOn(self, sock, wait=0.3):
        try:
            m = hc.read_message(sock, wait)
        except hc.Timeout:
            return
        self.fail("unexpected %r" % m)


class Plain(HislipTestCase):
    def test_initialize_negotiates_the_version(self):
        for label, version, expected in (("2.0", hc.VERSION_20, hc.VERSION_20),
                                         ("1.0", hc.VERSION_10, hc.VERSION_10),
                                         ("1.1 takes the lower", 0x0101, 0x0101),
                                         ("3.0 gets 2.0", 0x0300, hc.VERSION_20)):
            with self.subTest(label):
                c = self.session(version=version)
                self.assertEqual(c.version, expected)
                self.assertEqual(c.init_control, 0)  # synchronized preferred; no TLS
                self.assertEqual(c.async_control, 0)
                self.assertEqual(c.server_vendor, 0x4858)
                self.assertTrue(c.query("*IDN?").startswith("Tarnell,HLX-120,"))

    def test_sub_address_default_and_hislip0(self):
        for sub in (b"", b"hislip0", b"HISLIP0"):
            with self.subTest(sub=sub):
                self.assertTrue(self.session(sub_address=sub).query("*IDN?"))

    def test_sessions_have_their_own_ids(self):
        a, b = self.session(), self.session()
        self.assertNotEqual(a.session_id, b.session_id)
        self.assertEqual(a.query("*OPC?"), "1")
        self.assertEqual(b.query("*OPC?"), "1")

    def test_reply_carries_the_query_id_and_ids_count_by_two(self):
        c = self.session()
        for expected in (0xFFFFFF00, 0xFFFFFF02, 0xFFFFFF04):
            mid = c.write("VOLT?\n")
            self.assertEqual(mid, expected)
            data, ids = c.read_response()
            self.assertEqual(ids, [mid])

    def test_message_split_over_data_messages(self):
        c = self.session()
        c.write("*RST;VOL", end=False)
        c.write("T 3.5;:VOLT?\n")
        self.assertEqual(c.read_response()[0], b"3.5\n")
        # Several program messages in one DataEnd: each answered, in one reply.
        self.assertEqual(c.query("VOLT?\n*OPC?"), "3.5\n1")

    def test_unread_reply_then_a_new_command_is_query_interrupted(self):
        c = self.session()
        c.query("*CLS;*OPC?")
        c.write("VOLT?\n")
        c.read_response()
        c.rmt = False  # as if the application never took the reply
        self.assertEqual(c.query("SYST:ERR?"), '-410,"Query INTERRUPTED"')
        # Delivered (RMT set): nothing is wrong.
        c.query("VOLT?")
        self.assertEqual(c.query("SYST:ERR?"), '0,"No error"')

    def test_interrupted_when_the_next_command_comes_before_the_reply(self):
        c = self.session()
        c.query("*CLS;*OPC?")
        c.write("SIM:FAULT:DEL 400,1\n")
        c.write("VOLT?\n")  # held back 400 ms
        second = c.write("*OPC?\n")
        a = c.expect_async(hc.ASYNC_INTERRUPTED)
        s = c.expect_sync(hc.INTERRUPTED)
        self.assertEqual((a.param, s.param), (second, second))
        data, ids = c.read_response()  # the interrupting query's reply, nothing of the first
        self.assertEqual((data, ids), (b"1\n", [second]))
        self.assertEqual(c.query("SYST:ERR?"), '-410,"Query INTERRUPTED"')

    def test_overlapped_mode_pipelines_with_the_servers_ids(self):
        c = self.session()
        preferred, agreed = c.device_clear(features=1)
        self.assertEqual((preferred, agreed), (0, 1))
        for text in ("*RST", "VOLT 2", "VOLT?", "VOLT 4", "VOLT?", "*OPC?"):
            c.write(text + "\n")
        replies = [c.read_response() for _ in range(3)]
        self.assertEqual([r[0] for r in replies], [b"2\n", b"4\n", b"1\n"])
        self.assertEqual([r[1] for r in replies], [[0xFFFFFF00], [0xFFFFFF02], [0xFFFFFF04]])
        # MAV: a reply the client has not delivered (by its last delivered id).
        c.write("VOLT?\n")
        c.read_response()
        c.send_async(hc.ASYNC_STATUS_QUERY, 0, 0xFFFFFF04)
        self.assertTrue(c.expect_async(hc.ASYNC_STATUS_RESPONSE).control & 0x10)
        c.send_async(hc.ASYNC_STATUS_QUERY, 0, 0xFFFFFF06)
        self.assertFalse(c.expect_async(hc.ASYNC_STATUS_RESPONSE).control & 0x10)
        self.assertEqual(c.device_clear(features=0), (0, 0))  # back to synchronized
        c.write("VOLT?\n")
        self.assertEqual(c.read_response()[1], [0xFFFFFF00])

    def test_device_clear_drops_the_pending_reply_and_resets_ids(self):
        c = self.session()
        c.write("SIM:FAULT:DEL 300,1\n")
        c.write("VOLT?\n")
        c.write("VOLT?\n", end=False)  # half a message, dropped by the clear as well
        self.assertEqual(c.device_clear(), (0, 0))
        self.assertEqual(c.write("*OPC?\n"), 0xFFFFFF00)
        self.assertEqual(c.read_response(), (b"1\n", [0xFFFFFF00]))
        self.assertNothingOn(c.sync)

    def test_status_query_mav_and_rqs(self):
        c = self.session()
        c.query("*CLS;*SRE 0;*OPC?")
        c.status_query()  # RQS of an earlier request goes with the first poll
        self.assertEqual(c.status_query(), 0)
        mid = c.write("VOLT?\n")
        c.read_response()
        # Not yet delivered, as far as the server knows.
        c.send_async(hc.ASYNC_STATUS_QUERY, 0, mid)
        self.assertEqual(c.expect_async(hc.ASYNC_STATUS_RESPONSE).control, 0x10)
        # A query about an older message: MAV is about the last one only.
        c.send_async(hc.ASYNC_STATUS_QUERY, 0, mid - 2)
        self.assertEqual(c.expect_async(hc.ASYNC_STATUS_RESPONSE).control, 0)
        # RMT-delivered clears it.
        c.send_async(hc.ASYNC_STATUS_QUERY, 1, mid)
        self.assertEqual(c.expect_async(hc.ASYNC_STATUS_RESPONSE).control, 0)
        # An error: bit 2; RQS (bit 6) once after *SRE 4, cleared by the query.
        c.rmt = False
        c.write("BOGUS\n")
        c.query("*OPC?")
        self.assertEqual(c.status_query(), 0x04)
        c.write("*SRE 4\n")
        c.query("*OPC?")
        self.assertEqual(c.expect_async(hc.ASYNC_SERVICE_REQUEST).control, 0x44)
        self.assertEqual(c.status_query(), 0x44)
        self.assertEqual(c.status_query(), 0x04)
        c.query("*CLS;*SRE 0;*OPC?")

    def test_service_request_once_per_rising_request(self):
        c = self.session()
        other = self.session()  # every session with an asynchronous channel hears it
        c.query("*RST;*CLS;:OUTP:PROT:CLE;:STAT:QUES:ENAB 1;*SRE 8;*OPC?")
        c.query("SIM:TRIP OVP;*OPC?")
        for who in (c, other):
            m = who.expect_async(hc.ASYNC_SERVICE_REQUEST)
            self.assertEqual(m.control, 0x48)  # questionable summary and RQS
        # Still tripped: a second trip is no new reason for service.
        c.query("SIM:TRIP OVP;*OPC?")
        self.assertEqual(c.status_query(), 0x48)  # the query's answer is all that comes
        self.assertEqual(c.status_query(), 0x08)
        # *CLS lets it rise again.
        c.query("*CLS;:OUTP:PROT:CLE;:SIM:TRIP OVP;*OPC?")
        self.assertEqual(c.expect_async(hc.ASYNC_SERVICE_REQUEST).control, 0x48)
        c.query("*CLS;*SRE 0;:STAT:QUES:ENAB 0;:OUTP:PROT:CLE;*OPC?")

    def test_trigger_is_the_bus_trigger(self):
        c = self.session()
        c.query("*RST;VOLT 1;VOLT:TRIG 7;:TRIG:SOUR BUS;:INIT;*OPC?")
        self.assertEqual(c.query("VOLT?"), "1")
        c.trigger()
        self.assertEqual(c.query("VOLT?"), "7")

    def test_max_message_size_splits_replies(self):
        c = self.session()
        self.assertEqual(c.max_message_size(16 + 10), 1024 * 1024)
        idn = c.query("*IDN?")
        c.write("*IDN?\n")
        data, ids = c.read_response()
        self.assertEqual(data.decode().rstrip(), idn)
        self.assertEqual(len(ids), (len(data) + 9) // 10)
        self.assertEqual(set(ids), {c.last_sent_id})
        c.send_async(hc.ASYNC_MAXIMUM_MESSAGE_SIZE, 0, 0, b"\x01\x02")
        self.assertEqual(c.expect_async(hc.ERROR).control, 0)

    def test_remote_local_requests(self):
        c = self.session()
        for request in range(7):
            with self.subTest(request=request):
                self.assertEqual(c.remote_local(request).type, hc.ASYNC_REMOTE_LOCAL_RESPONSE)
        m = c.remote_local(7)
        self.assertEqual((m.type, m.control), (hc.ERROR, 2))
        c.remote_local(1)

    def test_lock_info_and_lock_kinds(self):
        a, b, d = self.session(), self.session(), self.session()
        self.assertEqual(a.lock_info(), (0, 0))
        self.assertEqual(a.lock(0), 1)           # exclusive
        self.assertEqual(a.lock(0), 3)           # held already
        self.assertEqual(b.lock(0), 0)           # busy, no wait
        self.assertEqual(b.lock(0, b"key"), 0)   # a shared lock waits for the exclusive one too
        self.assertEqual(b.lock_info(), (1, 1))
        self.assertEqual(a.unlock(), 1)
        self.assertEqual(a.unlock(), 3)          # nothing held
        self.assertEqual(a.lock(0, b"key"), 1)   # shared
        self.assertEqual(b.lock(0, b"key"), 1)   # the same key shares it
        self.assertEqual(d.lock(0, b"other"), 0)  # another key does not
        self.assertEqual(d.lock(0), 0)           # nor does the exclusive lock
        self.assertEqual(a.lock(0), 1)           # a holder of the shared lock takes both
        self.assertEqual(d.lock_info(), (1, 2))  # counted once each
        self.assertEqual(a.unlock(), 1)          # exclusive first
        self.assertEqual(a.unlock(), 2)          # then the shared one
        self.assertEqual(b.unlock(), 2)
        self.assertEqual(d.lock_info(), (0, 0))

    def test_lock_waits_for_its_time_out(self):
        a, b = self.session(), self.session()
        self.assertEqual(a.lock(0), 1)
        t = time.monotonic()
        self.assertEqual(b.lock(300), 0)
        self.assertGreaterEqual(time.monotonic() - t, 0.28)
        # A release while another waits: the waiter gets it.
        b.send_async(hc.ASYNC_LOCK, 1, 5000, b"")
        self.assertEqual(a.unlock(), 1)
        self.assertEqual(b.expect_async(hc.ASYNC_LOCK_RESPONSE).control, 1)
        self.assertEqual(b.unlock(), 1)

    def test_lock_is_released_on_close_and_holds_back_others_data(self):
        a, b = self.session(), self.session()
        self.assertEqual(a.lock(0), 1)
        b.write("*OPC?\n")  # queued behind the lock
        self.assertNothingOn(b.sync, 0.3)
        b.send_async(hc.ASYNC_LOCK, 1, 5000, b"")  # waits for the lock
        self.assertEqual(a.query("*OPC?"), "1")  # the holder goes on
        a.close()
        self.assertEqual(b.expect_async(hc.ASYNC_LOCK_RESPONSE).control, 1)
        self.assertEqual(b.read_response()[0], b"1\n")
        # Async transactions of others still complete while b holds it.
        c = self.session()
        self.assertEqual(c.lock_info(), (1, 1))
        self.assertIn(c.status_query() & 0x10, (0, 0x10))
        self.assertEqual(b.unlock(), 1)

    def test_unlock_waits_for_the_message_it_names(self):
        a, b = self.session(), self.session()
        self.assertEqual(a.lock(0), 1)
        a.write("SIM:FAULT:DEL 300,1\n")
        mid = a.write("VOLT?\n")
        a.send_async(hc.ASYNC_LOCK, 0, mid)  # release after VOLT? has run
        self.assertEqual(a.expect_async(hc.ASYNC_LOCK_RESPONSE).control, 1)
        self.assertEqual(a.read_response()[0].strip(), a.query("VOLT?").encode())
        self.assertEqual(b.lock(0), 1)
        self.assertEqual(b.unlock(), 1)

    def test_get_descriptors(self):
        c = self.session()
        c.send_async(hc.GET_DESCRIPTORS)
        m = c.expect_async(hc.GET_DESCRIPTORS_RESPONSE)
        self.assertEqual(m.payload, b"\x00\x00\x00")  # no TLS versions without a certificate
        old = self.session(version=hc.VERSION_10)
        old.send_sync(hc.GET_DESCRIPTORS)
        self.assertEqual(old.expect_sync(hc.ERROR).control, 1)  # not a 1.0 message


class Malformed(HislipTestCase):
    def test_bad_prologue_is_fatal_on_both_channels(self):
        for label, channel in (("sync", "sync"), ("async", "async_")):
            with self.subTest(label):
                c = self.session()
                getattr(c, channel).sendall(b"XS" + bytes(14))
                for sock in (c.sync, c.async_):
                    m = hc.read_message(sock)
                    self.assertEqual((m.type, m.control), (hc.FATAL_ERROR, 1))
                    self.assertClosed(sock)

    def test_unknown_and_vendor_types_are_errors(self):
        c = self.session()
        for label, send, read, mtype, code in (
                ("reserved on sync", c.send_sync, c.read_sync, 50, 1),
                ("reserved on async", c.send_async, c.read_async, 127, 1),
                ("vendor on sync", c.send_sync, c.read_sync, 200, 3),
                ("async message on sync", c.send_sync, c.read_sync, hc.ASYNC_LOCK_INFO, 1),
                ("sync message on async", c.send_async, c.read_async, hc.DATA_END, 1)):
            with self.subTest(label):
                send(mtype, 0, 0, b"abc")
                m = read()
                self.assertEqual((m.type, m.control), (hc.ERROR, code))
        self.assertTrue(c.query("*IDN?"))  # carries on

    def test_oversize_payload_is_error_4_and_skipped(self):
        c = self.session()
        big = 2 * 1024 * 1024
        c.sync.sendall(struct.pack("!2sBBIQ", b"HS", hc.DATA_END, 0, c.next_id, big))
        m = c.expect_sync(hc.ERROR)
        self.assertEqual(m.control, 4)
        c.sync.sendall(b"\0" * big)  # dropped as it comes
        c.next_id += 2
        self.assertTrue(c.query("*IDN?").startswith("Tarnell"))
        c.send_async(hc.ASYNC_LOCK, 1, 0, b"k" * 5000)
        self.assertEqual(c.expect_async(hc.ERROR).control, 4)
        self.assertEqual(c.lock_info(), (0, 0))

    def test_absurd_length_is_never_allocated(self):
        c = self.session()
        c.sync.sendall(struct.pack("!2sBBIQ", b"HS", hc.DATA_END, 0, 0, 1 << 62))
        self.assertEqual(c.expect_sync(hc.ERROR).control, 4)
        c.async_.sendall(struct.pack("!2sBBIQ", b"HS", hc.ASYNC_LOCK, 1, 0, (1 << 64) - 1))
        self.assertEqual(c.expect_async(hc.ERROR).control, 4)
        self.assertTrue(self.session().query("*IDN?"))  # the emulator lives on

    def test_initialization_errors(self):
        def fatal_on_first(message):
            s = hc.connect(self.port)
            self.addCleanup(s.close)
            s.sendall(message)
            m = hc.read_message(s)
            self.assertEqual(m.type, hc.FATAL_ERROR)
            self.assertClosed(s)
            return m.control

        cases = (
            ("not Initialize first", hc.pack(hc.DATA_END, 0, 0, b"*IDN?\n"), 3),
            ("unknown session", hc.pack(hc.ASYNC_INITIALIZE, 0, 0xBEEF), 3),
            ("unknown device", hc.pack(hc.INITIALIZE, 0, 0x02006874, b"hislip7"), 3),
            ("version 0.9", hc.pack(hc.INITIALIZE, 0, 0x00096874, b""), 3),
            ("bad prologue", b"HX" + bytes(14), 1),
            ("long sub-address", hc.pack(hc.INITIALIZE, 0, 0x02006874, b"h" * 5000), 3),
        )
        for label, message, code in cases:
            with self.subTest(label):
                self.assertEqual(fatal_on_first(message), code)

    def test_data_before_the_async_channel_is_fatal_2(self):
        s = hc.connect(self.port)
        self.addCleanup(s.close)
        s.sendall(hc.pack(hc.INITIALIZE, 0, 0x02006874, b"hislip0"))
        session = hc.read_message(s).param & 0xFFFF
        s.sendall(hc.pack(hc.DATA_END, 0, hc.FIRST_ID, b"*IDN?\n"))
        m = hc.read_message(s)
        self.assertEqual((m.type, m.control), (hc.FATAL_ERROR, 2))
        self.assertClosed(s)
        # Its session is gone: no asynchronous channel can join it.
        a = hc.connect(self.port)
        self.addCleanup(a.close)
        a.sendall(hc.pack(hc.ASYNC_INITIALIZE, 0, session))
        self.assertEqual(hc.read_message(a).type, hc.FATAL_ERROR)

    def test_second_async_channel_for_a_session_is_refused(self):
        c = self.session()
        a = hc.connect(self.port)
        self.addCleanup(a.close)
        a.sendall(hc.pack(hc.ASYNC_INITIALIZE, 0, c.session_id))
        self.assertEqual(hc.read_message(a).control, 3)
        self.assertTrue(c.query("*IDN?"))

    def test_too_many_sessions_is_fatal_4(self):
        sessions = []
        refused = None
        try:
            for _ in range(20):  # 16 at most; sessions of earlier tests may still be closing
                s = hc.connect(self.port)
                sessions.append(s)
                s.sendall(hc.pack(hc.INITIALIZE, 0, 0x02006874, b""))
                m = hc.read_message(s)
                if m.type == hc.FATAL_ERROR:
                    refused = m
                    break
            self.assertIsNotNone(refused)
            self.assertEqual(refused.control, 4)
            self.assertLessEqual(len(sessions), 17)
        finally:
            for s in sessions:
                s.close()
        # Closed sessions make room again (their ends are seen a moment later).
        deadline = time.monotonic() + 5
        while True:
            s = hc.connect(self.port)
            s.sendall(hc.pack(hc.INITIALIZE, 0, 0x02006874, b""))
            m = hc.read_message(s)
            s.close()
            if m.type == hc.INITIALIZE_RESPONSE or time.monotonic() > deadline:
                break
        self.assertEqual(m.type, hc.INITIALIZE_RESPONSE)

    def test_probe_that_closes_after_initialize(self):
        for _ in range(3):
            s = hc.connect(self.port)
            s.sendall(hc.pack(hc.INITIALIZE, 0, 0x01006874, b""))
            self.assertEqual(hc.read_message(s).type, hc.INITIALIZE_RESPONSE)
            s.close()
        self.assertTrue(self.session().query("*IDN?"))


class OverlappedPreferred(HislipTestCase):
    sim_args = ("--hislip-overlap",)

    def test_preference_is_announced_and_kept_until_a_clear(self):
        for version in (hc.VERSION_10, hc.VERSION_20):
            with self.subTest(version=version):
                c = self.session(version=version)
                self.assertEqual(c.init_control, 1)
                c.write("*OPC?\n")
                self.assertEqual(c.read_response(), (b"1\n", [0xFFFFFF00]))
                c.write("*OPC?\n")
                self.assertEqual(c.read_response()[1], [0xFFFFFF02])  # the server's own count
                self.assertEqual(c.device_clear(0), (1, 0))


class Faults(HislipTestCase):
    """The emulator's faults on HiSLIP, switched by SIM:FAULT (exempt from the faults itself)."""

    def setUp(self):
        self.c = self.session()
        self.c.write("SIM:FAULT:CLE\n")

    def tearDown(self):
        s = self.session()
        s.write("SIM:FAULT:CLE\n")
        self.assertEqual(s.query("SIM:FAULT?"), '"NONE"')

    def test_delayed_reply(self):
        c = self.c
        c.write("SIM:FAULT:DEL 300,1\n")
        t = time.monotonic()
        self.assertEqual(c.query("*OPC?"), "1")
        self.assertGreaterEqual(time.monotonic() - t, 0.28)
        t = time.monotonic()
        self.assertEqual(c.query("*OPC?"), "1")
        self.assertLess(time.monotonic() - t, 0.25)

    def test_dropped_reply(self):
        c = self.c
        c.write("SIM:FAULT:NOR ON,1\n")
        c.write("*OPC?\n")
        self.assertNothingOn(c.sync, 0.3)
        c.rmt = False
        self.assertEqual(c.query("*OPC?"), "1")  # nothing was sent: no interrupted error
        self.assertEqual(c.query("SYST:ERR?"), '0,"No error"')

    def test_interrupted_sequence(self):
        c = self.c
        c.query("*CLS;*OPC?")
        c.write("SIM:FAULT:HISL:INT ON,1\n")
        mid = c.write("VOLT?\n")
        self.assertEqual(c.expect_async(hc.ASYNC_INTERRUPTED).param, mid + 2)
        self.assertEqual(c.expect_sync(hc.INTERRUPTED).param, mid + 2)
        self.assertEqual(c.query("SYST:ERR?"), '-410,"Query INTERRUPTED"')

    def test_fatal_error_on_a_chosen_message(self):
        for label, send in (("sync", lambda c: c.write("*OPC?\n")),
                            ("async", lambda c: c.send_async(hc.ASYNC_LOCK_INFO))):
            with self.subTest(label):
                c = self.session()
                c.write("SIM:FAULT:HISL:FAT 2,1\n")
                # The first message counted from then on (a control query: it is answered, and
                # the fault is surely set before anything goes on the other channel) ...
                self.assertIn("HISLIP:FATAL 2", c.query("SIM:FAULT?"))
                send(c)  # ... and the second
                for sock in (c.sync, c.async_):
                    m = hc.read_message(sock)
                    self.assertEqual((m.type, m.control), (hc.FATAL_ERROR, 128))
                    self.assertClosed(sock)
        self.assertTrue(self.session().query("*IDN?"))  # once only

    def test_connection_closed(self):
        c = self.c
        c.write("SIM:FAULT:DISC 2,1\n")
        self.assertEqual(c.query("*OPC?"), "1")
        c.write("*OPC?\n")  # the second: both channels close, no reply
        self.assertClosed(c.sync)
        self.assertClosed(c.async_)
        self.assertTrue(self.session().query("*IDN?"))

    def test_truncated_reply_never_ends(self):
        c = self.c
        c.write("SIM:FAULT:TRUN 3,1\n")
        c.write("*IDN?\n")
        m = c.expect_sync(hc.DATA)
        self.assertEqual(m.payload, b"Tar")
        self.assertNothingOn(c.sync, 0.3)
        c.device_clear()
        self.assertEqual(c.query("*OPC?"), "1")

    def test_fault_options_on_the_command_line(self):
        with start("--hislip-interrupt") as sim:
            c = hc.HislipClient(sim.port("hislip"))
            self.addCleanup(c.close)
            c.write("*OPC?\n")
            c.expect_async(hc.ASYNC_INTERRUPTED)
            c.expect_sync(hc.INTERRUPTED)
            self.assertEqual(c.query("SIM:FAULT?"), '"HISLIP:INTERRUPT"')
        with start("--hislip-fatal=2") as sim:
            c = hc.HislipClient(sim.port("hislip"))
            self.addCleanup(c.close)
            c.send_async(hc.ASYNC_LOCK_INFO)
            c.expect_async(hc.ASYNC_LOCK_INFO_RESPONSE)
            c.send_async(hc.ASYNC_LOCK_INFO)
            self.assertEqual(c.expect_async(hc.FATAL_ERROR).control, 128)


# The secure connection: a CA, a server certificate for localhost and 127.0.0.1, and a stranger
# CA, made with the openssl command in a directory of the run's own.
PASSWORD = "s3cret:with:colons"
CERTS = None


def make_certificates():
    global CERTS
    if CERTS is not None:
        return CERTS
    openssl = shutil.which("openssl")
    if openssl is None:
        raise unittest.SkipTest("the openssl command is not installed")
    d = tempfile.mkdtemp(prefix="halvx-hislip-tls-")
    atexit.register(shutil.rmtree, d, True)

    def run(*args):
        subprocess.run([openssl] + list(args), cwd=d, check=True, capture_output=True, timeout=60)

    for ca in ("ca", "stranger"):
        run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2",
            "-subj", "/CN=halvx test " + ca)
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(d, "ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext")
    with open(os.path.join(d, "users"), "w") as f:
        f.write("# test users\nalice:%s\n\nbob:pw\n" % PASSWORD)
    CERTS = d
    return d


def tls_context(ca="ca"):
    context = ssl.create_default_context(cafile=os.path.join(make_certificates(), ca + ".pem"))
    return context


def tls_args(*extra):
    d = make_certificates()
    return ["--tls-cert", os.path.join(d, "server.pem"), "--tls-key",
            os.path.join(d, "server.key")] + list(extra)


def plain_credentials(user, password, authzid=""):
    return ("%s\0%s\0%s" % (authzid, user, password)).encode()


class SecureTestCase(HislipTestCase):
    extra = ()

    @classmethod
    def setUpClass(cls):
        cls.sim_args = tuple(tls_args(*cls.extra))
        super().setUpClass()

    def secured(self, **kw):
        c = self.session(**kw)
        self.assertEqual(c.start_tls(tls_context()), 1)
        return c


class SecureWithCredentials(SecureTestCase):
    extra = ("--hislip-credentials", os.path.join("{certs}", "users"), "--hislip-anonymous")

    @classmethod
    def setUpClass(cls):
        cls.extra = tuple(a.replace("{certs}", make_certificates()) for a in cls.extra)
        super().setUpClass()

    def test_capability_only_for_2_0(self):
        c = self.session()
        self.assertEqual((c.init_control, c.async_control), (0, 1))
        old = self.session(version=hc.VERSION_10)
        self.assertEqual((old.init_control, old.async_control), (0, 0))
        old.send_async(hc.ASYNC_START_TLS, 0, hc.BEFORE_FIRST_ID, bytes(4))
        self.assertEqual(old.expect_async(hc.ERROR).control, 1)  # not a 1.0 message

    def test_data_needs_authentication(self):
        c = self.session()
        c.write("*IDN?\n")
        self.assertEqual(c.expect_sync(hc.ERROR).control, 5)
        c.send_async(hc.ASYNC_LOCK, 1, 0)
        self.assertEqual(c.expect_async(hc.ERROR).control, 5)
        # Status and lock info still answer.
        self.assertEqual(c.lock_info(), (0, 0))
        c.send_sync(hc.AUTHENTICATION_START, 0, 0, b"PLAIN")  # not over a plain channel
        self.assertEqual(c.expect_sync(hc.ERROR).control, 5)

    def test_plain_good_and_bad_credentials(self):
        c = self.secured()
        self.assertEqual(c.mechanisms(), ["PLAIN", "ANONYMOUS"])
        self.assertIn("TLSv1.3", c.sync.version() + c.async_.version())
        for label, user, password, authzid in (("wrong password", "alice", "nope", ""),
                                               ("unknown user", "mallory", PASSWORD, ""),
                                               ("someone else's authzid", "bob", "pw", "alice"),
                                               ("other user's password", "bob", PASSWORD, "")):
            with self.subTest(label):
                m = c.authenticate("PLAIN", plain_credentials(user, password, authzid))
                self.assertEqual((m.type, m.control & 1), (hc.AUTHENTICATION_RESULT, 0))
                self.assertNotIn(PASSWORD.encode(), m.payload)
                self.assertTrue(m.payload.startswith(b"authentication failed"))
                c.write("*OPC?\n")
                self.assertEqual(c.expect_sync(hc.ERROR).control, 5)
        m = c.authenticate("PLAIN", plain_credentials("alice", PASSWORD, "alice"))
        self.assertEqual((m.type, m.control), (hc.AUTHENTICATION_RESULT, 1))
        self.assertTrue(c.query("*IDN?").startswith("Tarnell"))
        self.assertEqual(c.lock(0), 1)
        self.assertEqual(c.unlock(), 1)

    def test_anonymous_allowed(self):
        c = self.secured()
        m = c.authenticate("ANONYMOUS", b"tester@example.org")
        self.assertEqual((m.type, m.control), (hc.AUTHENTICATION_RESULT, 1))
        self.assertEqual(c.query("*OPC?"), "1")

    def test_mechanism_errors(self):
        c = self.secured()
        c.send_sync(hc.AUTHENTICATION_START, 0, 0, b"SCRAM-SHA-256")
        self.assertEqual(c.expect_sync(hc.ERROR).control, 5)
        c.send_sync(hc.AUTHENTICATION_EXCHANGE, 0, 0, b"x")  # no mechanism started
        self.assertEqual(c.expect_sync(hc.ERROR).control, 5)
        m = c.authenticate("PLAIN", b"no separators")  # malformed: fatal
        self.assertEqual((m.type, m.control), (hc.FATAL_ERROR, 5))
        self.assertClosed(c.sync)

    def test_busy_then_success_and_end(self):
        c = self.session()
        c.send_async(hc.ASYNC_START_TLS, 0, c.last_sent_id, struct.pack("!I", 0x12345678))
        self.assertEqual(c.expect_async(hc.ASYNC_START_TLS_RESPONSE).control, 0)  # not idle
        self.assertEqual(c.start_tls(tls_context()), 1)
        c.send_async(hc.ASYNC_START_TLS, 0, c.last_sent_id, struct.pack("!I", c.last_received_id))
        self.assertEqual(c.expect_async(hc.ASYNC_START_TLS_RESPONSE).control, 3)  # already
        m = c.authenticate("PLAIN", plain_credentials("bob", "pw"))
        self.assertEqual(m.control, 1)
        self.assertEqual(c.query("*OPC?"), "1")
        c.send_async(hc.GET_DESCRIPTORS)
        self.assertEqual(c.expect_async(hc.GET_DESCRIPTORS_RESPONSE).payload,
                         b"\x00\x04\x00\x03\x03\x03\x04")
        self.assertEqual(c.end_tls(), 1)
        c.write("*OPC?\n")  # authentication ended with the encryption
        self.assertEqual(c.expect_sync(hc.ERROR).control, 5)
        self.assertEqual(c.start_tls(tls_context()), 1)  # and again
        self.assertEqual(c.authenticate("ANONYMOUS", b"").control, 1)
        self.assertEqual(c.query("*OPC?"), "1")

    def test_untrusted_certificate_is_refused_by_the_client(self):
        c = self.session()
        with self.assertRaises(ssl.SSLCertVerificationError):
            c.start_tls(tls_context("stranger"))
        self.assertClosed(c.sync)  # the server gives the session up
        self.assertTrue(self.secured().mechanisms())

    def test_passwords_never_reach_the_log(self):
        with tempfile.TemporaryFile() as log:
            proc = subprocess.Popen(
                [SIM, "--no-socket", "--hislip=0", "-v"] + list(self.sim_args),
                stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL)
            try:
                line = proc.stdout.readline().decode()
                port = int(line.rsplit(":", 1)[1])
                c = hc.HislipClient(port)
                self.assertEqual(c.start_tls(tls_context()), 1)
                c.authenticate("PLAIN", plain_credentials("alice", PASSWORD + "x"))
                self.assertEqual(c.authenticate("PLAIN", plain_credentials("alice", PASSWORD))
                                 .control, 1)
                c.close()
            finally:
                proc.terminate()
                proc.wait(timeout=10)
            log.seek(0)
            text = log.read().decode(errors="replace")
        self.assertIn("authenticated: alice (PLAIN)", text)
        self.assertNotIn(PASSWORD, text)


class SecureCredentialsOnly(SecureTestCase):
    """PLAIN only: ANONYMOUS is refused."""

    @classmethod
    def setUpClass(cls):
        cls.extra = ("--hislip-credentials", os.path.join(make_certificates(), "users"))
        super().setUpClass()

    def test_anonymous_refused(self):
        c = self.secured()
        self.assertEqual(c.mechanisms(), ["PLAIN"])
        m = c.authenticate("ANONYMOUS", b"")
        self.assertEqual((m.type, m.control), (hc.ERROR, 5))
        # The exchange that followed the refused start: no mechanism was started.
        self.assertEqual(c.expect_sync(hc.ERROR).control, 5)
        c.write("*OPC?\n")
        self.assertEqual(c.expect_sync(hc.ERROR).control, 5)


class SecureStartup(unittest.TestCase):
    """Files the secure connection needs: a clear refusal at start, never a password shown."""

    def test_bad_files_stop_the_start(self):
        d = make_certificates()
        bad_users = os.path.join(d, "bad-users")
        with open(bad_users, "w") as f:
            f.write("alice:%s\nbob\n" % PASSWORD)
        cert, key = os.path.join(d, "server.pem"), os.path.join(d, "server.key")
        cases = (
            ("missing certificate", ["--tls-cert", d + "/none.pem", "--tls-key", key],
             "certificate"),
            ("key of another", ["--tls-cert", cert, "--tls-key", d + "/ca.key"], "private key"),
            ("missing credentials", tls_args("--hislip-credentials", d + "/none"), "credentials"),
            ("bad credentials line", tls_args("--hislip-credentials", bad_users), "line 2"),
        )
        for label, args, expected in cases:
            with self.subTest(label):
                r = subprocess.run([SIM, "--no-socket", "--hislip=0"] + args,
                                   capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 1)
                self.assertNotIn(b"READY", r.stdout)
                err = r.stderr.decode(errors="replace")
                self.assertIn(expected, err)
                self.assertNotIn(PASSWORD, err)


class SecureMandatory(SecureTestCase):
    extra = ("--tls-mandatory",)

    def test_plain_data_is_refused(self):
        for label, send in (("data", lambda c: c.write("*IDN?\n")),
                            ("status query", lambda c: c.send_async(hc.ASYNC_STATUS_QUERY))):
            with self.subTest(label):
                c = self.session()
                self.assertEqual(c.init_control & 0x06, 0x02)
                self.assertEqual(c.max_message_size(4096), 1024 * 1024)  # allowed before TLS
                send(c)
                for sock in (c.sync, c.async_):
                    m = hc.read_message(sock)
                    self.assertEqual((m.type, m.control), (hc.FATAL_ERROR, 5))
                    self.assertClosed(sock)

    def test_encrypted_session_works_and_stays_encrypted(self):
        c = self.secured()
        self.assertEqual(c.mechanisms(), [])  # nothing to authenticate against
        self.assertTrue(c.query("*IDN?").startswith("Tarnell"))
        self.assertEqual(c.status_query() & 0x10, 0)
        self.assertEqual(c.end_tls(), 3)  # mandatory: it cannot be ended
        self.assertEqual(c.query("*OPC?"), "1")
        self.assertEqual(c.device_clear(1), (0x02, 0x03))

    def test_1_0_client_is_refused(self):
        s = hc.connect(self.port)
        self.addCleanup(s.close)
        s.sendall(hc.pack(hc.INITIALIZE, 0, 0x01006874, b""))
        m = hc.read_message(s)
        self.assertEqual((m.type, m.control), (hc.FATAL_ERROR, 5))


class SecureInitial(SecureTestCase):
    extra = ("--tls-initial",)

    def test_encryption_first_then_it_may_end(self):
        c = self.session()
        self.assertEqual(c.init_control & 0x06, 0x04)
        c.send_async(hc.ASYNC_LOCK_INFO)
        self.assertEqual(c.expect_async(hc.FATAL_ERROR).control, 5)
        c = self.secured()
        self.assertEqual(c.query("*OPC?"), "1")
        self.assertEqual(c.end_tls(), 1)
        self.assertEqual(c.query("*OPC?"), "1")  # plain from here on


def main():
    global SIM
    SIM = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
