#!/usr/bin/python3
"""WebSocket peer for tests (Debian's python3-websockets).

Binds 127.0.0.1 on a free port, prints the port on the first line of standard output and serves
until its standard input closes, SIGTERM, or --idle seconds pass without a connection open.

Binary frames are echoed, except commands: a binary frame that starts with "!" is
  !push <hex>            send the bytes as one binary frame
  !close <code> [text]   close with that code and reason
  !drop                  cut the TCP connection without a close frame
  !text <text>           send a text frame
  !big <n>               send a binary frame of n bytes
  !sni                   send the SNI name seen for this connection (empty: none)
  !host                  send the Host header of the handshake
  !silent                stop echoing on this connection (commands still work)
  !received <path>       send the frames received so far on connections to <path>, joined by ","
"""
import argparse
import asyncio
import logging
import signal
import ssl
import sys

import websockets

sni_seen = {}
received = {}
logging.getLogger("websockets").setLevel(logging.CRITICAL)


async def handle(ws, path=None):
    silent = False
    name = sni_seen.get(id(ws.transport.get_extra_info("ssl_object")), "")
    async for message in ws:
        if isinstance(message, str) or not message.startswith(b"!"):
            if isinstance(message, bytes):
                received.setdefault(ws.path, []).append(message)
            if not silent:
                await ws.send(message)
            continue
        cmd, _, arg = message[1:].decode("utf-8").partition(" ")
        if cmd == "push":
            await ws.send(bytes.fromhex(arg))
        elif cmd == "close":
            code, _, reason = arg.partition(" ")
            await ws.close(int(code), reason)
            return
        elif cmd == "drop":
            ws.transport.abort()
            return
        elif cmd == "text":
            await ws.send(arg)
        elif cmd == "big":
            await ws.send(b"x" * int(arg))
        elif cmd == "sni":
            await ws.send((name or "").encode("utf-8"))
        elif cmd == "host":
            await ws.send(ws.request_headers.get("Host", "").encode("utf-8"))
        elif cmd == "received":
            await ws.send(b",".join(received.get(arg, [])))
        elif cmd == "silent":
            silent = True


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--idle", type=float, default=120.0)
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

        def on_sni(sslobj, server_name, _ctx):
            sni_seen[id(sslobj)] = server_name or ""

        context.sni_callback = on_sni

    loop = asyncio.get_running_loop()
    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: stop.done() or stop.set_result(None))
    # The parent holds our standard input: when it goes, so do we.
    loop.add_reader(sys.stdin.fileno(), lambda: sys.stdin.buffer.read1(4096) or (stop.done() or stop.set_result(None)))

    async with websockets.serve(handle, "127.0.0.1", 0, ssl=context, max_size=None, ping_interval=None,
                                close_timeout=2) as server:
        port = server.sockets[0].getsockname()[1]
        print(port, flush=True)
        idle = 0.0
        while not stop.done():
            await asyncio.wait([stop], timeout=0.5)
            idle = 0.0 if server.websockets else idle + 0.5
            if idle >= args.idle:
                break


asyncio.run(main())
