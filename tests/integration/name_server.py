"""A fake name server on this namespace's loopback (UDP port 53) for the network tests. It
answers reverse look-ups (PTR) from a table: address -> (name, how), how being "answer",
"late" (answered 5 s after the question) or "silent" (never answered). Anything else gets
NXDOMAIN. It logs every question and every answer sent, by address."""
import ipaddress
import socket
import threading

from dnslib import PTR, QTYPE, RCODE, RR, DNSRecord

LATE_SECONDS = 5


def reverse_name(address):
    return ipaddress.ip_address(address).reverse_pointer + "."


class FakeNameServer:
    def __init__(self, table):
        self.by_name = {reverse_name(a): (a, name, how) for a, (name, how) in table.items()}
        self.asked = []
        self.answered = []
        self._lock = threading.Lock()
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._sock.bind(("127.0.0.1", 53))
        self._timers = []
        self._closed = False

    def start_for(self, test):
        threading.Thread(target=self._serve, daemon=True).start()
        test.addCleanup(self.close)
        return self

    def close(self):
        with self._lock:
            self._closed = True
            for t in self._timers:
                t.cancel()
        self._sock.close()

    def was_asked(self, address):
        with self._lock:
            return address in self.asked

    def was_answered(self, address):
        with self._lock:
            return address in self.answered

    def _serve(self):
        while True:
            try:
                data, peer = self._sock.recvfrom(4096)
            except OSError:
                return
            try:
                query = DNSRecord.parse(data)
            except Exception:
                continue
            qname = str(query.q.qname)
            entry = self.by_name.get(qname) if query.q.qtype == QTYPE.PTR else None
            reply = query.reply()
            if entry is None:
                reply.header.rcode = RCODE.NXDOMAIN
                self._send(reply, peer, None)
                continue
            address, name, how = entry
            with self._lock:
                self.asked.append(address)
            reply.add_answer(RR(qname, QTYPE.PTR, rdata=PTR(name), ttl=60))
            if how == "answer":
                self._send(reply, peer, address)
            elif how == "late":
                t = threading.Timer(LATE_SECONDS, self._send, (reply, peer, address))
                with self._lock:
                    if self._closed:
                        return
                    self._timers.append(t)
                t.start()

    def _send(self, reply, peer, address):
        try:
            self._sock.sendto(reply.pack(), peer)
        except OSError:
            return
        if address:
            with self._lock:
                self.answered.append(address)
