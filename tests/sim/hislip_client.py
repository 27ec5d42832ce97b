"""A small HiSLIP client of the tests' own (standard library only: socket, struct, ssl), written
from the protocol's message table, to drive halvx-sim's HiSLIP server: both channels, message
ids and RMT, device clear, status query, locks, the secure connection and SASL."""

import socket
import ssl
import struct
import time

HEADER = struct.Struct("!2sBBIQ")

# Message types.
INITIALIZE, INITIALIZE_RESPONSE, FATAL_ERROR, ERROR = 0, 1, 2, 3
ASYNC_LOCK, ASYNC_LOCK_RESPONSE, DATA, DATA_END = 4, 5, 6, 7
DEVICE_CLEAR_COMPLETE, DEVICE_CLEAR_ACKNOWLEDGE = 8, 9
ASYNC_REMOTE_LOCAL_CONTROL, ASYNC_REMOTE_LOCAL_RESPONSE, TRIGGER = 10, 11, 12
INTERRUPTED, ASYNC_INTERRUPTED = 13, 14
ASYNC_MAXIMUM_MESSAGE_SIZE, ASYNC_MAXIMUM_MESSAGE_SIZE_RESPONSE = 15, 16
ASYNC_INITIALIZE, ASYNC_INITIALIZE_RESPONSE, ASYNC_DEVICE_CLEAR = 17, 18, 19
ASYNC_SERVICE_REQUEST, ASYNC_STATUS_QUERY, ASYNC_STATUS_RESPONSE = 20, 21, 22
ASYNC_DEVICE_CLEAR_ACKNOWLEDGE, ASYNC_LOCK_INFO, ASYNC_LOCK_INFO_RESPONSE = 23, 24, 25
GET_DESCRIPTORS, GET_DESCRIPTORS_RESPONSE = 26, 27
START_TLS, ASYNC_START_TLS, ASYNC_START_TLS_RESPONSE = 28, 29, 30
END_TLS, ASYNC_END_TLS, ASYNC_END_TLS_RESPONSE = 31, 32, 33
GET_SASL_MECHANISM_LIST, GET_SASL_MECHANISM_LIST_RESPONSE = 34, 35
AUTHENTICATION_START, AUTHENTICATION_EXCHANGE, AUTHENTICATION_RESULT = 36, 37, 38

FIRST_ID = 0xFFFFFF00
BEFORE_FIRST_ID = 0xFFFFFEFE
VERSION_10 = 0x0100
VERSION_20 = 0x0200


class Closed(Exception):
    """The server closed the channel."""


class Timeout(Exception):
    """Nothing (or not all of a message) came in time."""


class Message:
    def __init__(self, type_, control, param, payload):
        self.type, self.control, self.param, self.payload = type_, control, param, payload

    def __repr__(self):
        return "Message(type=%d, control=%d, param=0x%08x, payload=%r)" % (
            self.type, self.control, self.param, self.payload[:64])


def pack(type_, control=0, param=0, payload=b""):
    return HEADER.pack(b"HS", type_, control, param, len(payload)) + payload


def recv_exactly(sock, n, deadline):
    """Exactly n bytes: never more, so that TLS can start right after a message."""
    out = b""
    while len(out) < n:
        left = deadline - time.monotonic()
        if left <= 0:
            raise Timeout("%d of %d bytes" % (len(out), n))
        sock.settimeout(left)
        try:
            chunk = sock.recv(n - len(out))
        except socket.timeout:
            raise Timeout("%d of %d bytes" % (len(out), n))
        except (ConnectionResetError, ssl.SSLError) as e:
            raise Closed(str(e))
        if not chunk:
            raise Closed("after %d of %d bytes" % (len(out), n))
        out += chunk
    return out


def read_message(sock, timeout=5.0):
    deadline = time.monotonic() + timeout
    head = recv_exactly(sock, HEADER.size, deadline)
    prologue, type_, control, param, length = HEADER.unpack(head)
    if prologue != b"HS":
        raise AssertionError("bad prologue %r" % prologue)
    payload = recv_exactly(sock, length, deadline) if length else b""
    return Message(type_, control, param, payload)


def connect(port, host="127.0.0.1"):
    s = socket.create_connection((host, port), timeout=5)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


class HislipClient:
    """One session: Initialize on the synchronous channel, then AsyncInitialize."""

    def __init__(self, port, version=VERSION_20, vendor=b"ht", sub_address=b"hislip0",
                 host="127.0.0.1"):
        self.port, self.host = port, host
        self.sync = connect(port, host)
        self.async_ = None
        vendor_id = (vendor[0] << 8) | vendor[1]
        self.sync.sendall(pack(INITIALIZE, 0, (version << 16) | vendor_id, sub_address))
        r = read_message(self.sync)
        if r.type != INITIALIZE_RESPONSE:
            raise AssertionError("expected InitializeResponse, got %r" % r)
        self.init_control = r.control
        self.version = r.param >> 16
        self.session_id = r.param & 0xFFFF
        self.async_ = connect(port, host)
        self.async_.sendall(pack(ASYNC_INITIALIZE, 0, self.session_id))
        r = read_message(self.async_)
        if r.type != ASYNC_INITIALIZE_RESPONSE:
            raise AssertionError("expected AsyncInitializeResponse, got %r" % r)
        self.async_control = r.control
        self.server_vendor = r.param & 0xFFFF
        self.reset_ids()

    def reset_ids(self):
        self.next_id = FIRST_ID
        self.last_sent_id = BEFORE_FIRST_ID
        self.last_received_id = BEFORE_FIRST_ID  # the last server Data/DataEnd delivered
        self.rmt = False

    def close(self):
        for s in (self.sync, self.async_):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Raw messages.
    def send_sync(self, type_, control=0, param=0, payload=b""):
        self.sync.sendall(pack(type_, control, param, payload))

    def send_async(self, type_, control=0, param=0, payload=b""):
        self.async_.sendall(pack(type_, control, param, payload))

    def read_sync(self, timeout=5.0):
        return read_message(self.sync, timeout)

    def read_async(self, timeout=5.0):
        return read_message(self.async_, timeout)

    def expect_sync(self, type_, timeout=5.0):
        m = self.read_sync(timeout)
        if m.type != type_:
            raise AssertionError("expected type %d on sync, got %r" % (type_, m))
        return m

    def expect_async(self, type_, timeout=5.0):
        m = self.read_async(timeout)
        if m.type != type_:
            raise AssertionError("expected type %d on async, got %r" % (type_, m))
        return m

    # Program messages.
    def write(self, text, end=True):
        """One message as DataEnd (or Data); the message id it went with."""
        data = text.encode() if isinstance(text, str) else text
        mid = self.next_id
        self.send_sync(DATA_END if end else DATA, 1 if self.rmt else 0, mid, data)
        self.rmt = False
        self.last_sent_id = mid
        self.next_id = (self.next_id + 2) & 0xFFFFFFFF
        return mid

    def trigger(self):
        mid = self.next_id
        self.send_sync(TRIGGER, 1 if self.rmt else 0, mid)
        self.rmt = False
        self.last_sent_id = mid
        self.next_id = (self.next_id + 2) & 0xFFFFFFFF
        return mid

    def read_response(self, timeout=5.0):
        """Data... DataEnd: (bytes, [message ids of the pieces])."""
        data, ids = b"", []
        while True:
            m = self.read_sync(timeout)
            if m.type not in (DATA, DATA_END):
                raise AssertionError("expected Data/DataEnd, got %r" % m)
            data += m.payload
            ids.append(m.param)
            if m.type == DATA_END:
                self.rmt = True
                self.last_received_id = m.param
                return data, ids

    def query(self, text, timeout=5.0):
        self.write(text + "\n")
        data, _ = self.read_response(timeout)
        return data.decode().rstrip("\n")

    # Asynchronous transactions.
    def status_query(self):
        param = self.last_sent_id
        self.send_async(ASYNC_STATUS_QUERY, 1 if self.rmt else 0, param)
        self.rmt = False
        return self.expect_async(ASYNC_STATUS_RESPONSE).control

    def device_clear(self, features=0):
        """The whole handshake; (server's preference, agreed features)."""
        self.send_async(ASYNC_DEVICE_CLEAR)
        preferred = self.expect_async(ASYNC_DEVICE_CLEAR_ACKNOWLEDGE).control
        self.send_sync(DEVICE_CLEAR_COMPLETE, features)
        while True:
            m = self.read_sync()
            if m.type == DEVICE_CLEAR_ACKNOWLEDGE:
                break
            if m.type not in (DATA, DATA_END, INTERRUPTED):
                raise AssertionError("during the clear: %r" % m)
        self.reset_ids()
        return preferred, m.control

    def lock(self, timeout_ms=0, key=b""):
        self.send_async(ASYNC_LOCK, 1, timeout_ms, key)
        return self.expect_async(ASYNC_LOCK_RESPONSE, timeout=timeout_ms / 1000.0 + 5).control

    def unlock(self):
        self.send_async(ASYNC_LOCK, 0, self.last_sent_id)
        return self.expect_async(ASYNC_LOCK_RESPONSE).control

    def lock_info(self):
        self.send_async(ASYNC_LOCK_INFO)
        m = self.expect_async(ASYNC_LOCK_INFO_RESPONSE)
        return m.control, m.param

    def max_message_size(self, size):
        self.send_async(ASYNC_MAXIMUM_MESSAGE_SIZE, 0, 0, struct.pack("!Q", size))
        m = self.expect_async(ASYNC_MAXIMUM_MESSAGE_SIZE_RESPONSE)
        return struct.unpack("!Q", m.payload)[0]

    def remote_local(self, request):
        self.send_async(ASYNC_REMOTE_LOCAL_CONTROL, request, self.last_sent_id)
        return self.read_async()

    # The secure connection.
    def start_tls(self, context, server_hostname="localhost"):
        """AsyncStartTLS, TLS on async, StartTLS, TLS on sync; the AsyncStartTLSResponse code."""
        self.send_async(ASYNC_START_TLS, 1 if self.rmt else 0, self.last_sent_id,
                        struct.pack("!I", self.last_received_id))
        self.rmt = False
        code = self.expect_async(ASYNC_START_TLS_RESPONSE).control
        if code != 1:
            return code
        self.async_ = context.wrap_socket(self.async_, server_hostname=server_hostname)
        self.send_sync(START_TLS)
        self.sync = context.wrap_socket(self.sync, server_hostname=server_hostname)
        return code

    def end_tls(self):
        self.send_async(ASYNC_END_TLS, 1 if self.rmt else 0, self.last_sent_id,
                        struct.pack("!I", self.last_received_id))
        self.rmt = False
        code = self.expect_async(ASYNC_END_TLS_RESPONSE).control
        if code != 1:
            return code
        self.async_ = self.async_.unwrap()
        self.send_sync(END_TLS)
        self.sync = self.sync.unwrap()
        return code

    def mechanisms(self):
        self.send_sync(GET_SASL_MECHANISM_LIST)
        return self.expect_sync(GET_SASL_MECHANISM_LIST_RESPONSE).payload.decode().split()

    def authenticate(self, mechanism, initial_response):
        """AuthenticationStart + AuthenticationExchange; the reply (a result or an Error)."""
        self.send_sync(AUTHENTICATION_START, 0, 0, mechanism.encode())
        self.send_sync(AUTHENTICATION_EXCHANGE, 0, 0, initial_response)
        return self.read_sync()
