#!/usr/bin/env python3
"""A line-command proxy for the mail tests, on 127.0.0.1 at a free port.

Usage: proxy_relay.py FOLDER

Prints "PORT <n>" once it accepts connections. For each client: sends a greeting, reads one line
naming "host port", writes that line as received to FOLDER/proxy-line, connects to that host and
port and relays both ways, appending everything the client sends after the line to
FOLDER/proxy-stream. Runs until SIGTERM or SIGINT.
"""

import asyncio
import pathlib
import signal
import sys


async def pump(reader, writer, record=None):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if record is not None:
                with open(record, "ab") as out:
                    out.write(data)
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.close()


async def serve(folder, client_reader, client_writer):
    client_writer.write(b"Grumbex test proxy ready\r\n")
    await client_writer.drain()
    line = await client_reader.readline()
    (folder / "proxy-line").write_bytes(line)
    host, port = line.decode("latin-1").split()
    server_reader, server_writer = await asyncio.open_connection(host, int(port))
    await asyncio.gather(pump(client_reader, server_writer, folder / "proxy-stream"),
                         pump(server_reader, client_writer))


async def main():
    folder = pathlib.Path(sys.argv[1])
    server = await asyncio.start_server(lambda r, w: serve(folder, r, w), "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    async with server:
        await stop.wait()


if __name__ == "__main__":
    asyncio.run(main())
