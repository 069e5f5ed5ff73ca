#!/usr/bin/python3
"""Transactions a second of pymodbus's serial client (Modbus ASCII) on a line.

Usage: pymodbus_rate.py DEVICE SLAVE COUNT KIND
KIND read1 reads one holding register at 0x5000 COUNT times, write2 writes two registers at
0x5000 COUNT times; prints "KIND <transactions a second> <failures>". The line is opened 115200
baud 8N1, the format a pseudo-terminal keeps.
"""
import sys
import time

from pymodbus.client import ModbusSerialClient
from pymodbus.framer.ascii_framer import ModbusAsciiFramer


def measure(call, count):
    failures = 0
    start = time.monotonic()
    for _ in range(count):
        result = call()
        if result is None or result.isError():
            failures += 1
    seconds = time.monotonic() - start
    return (count / seconds if seconds > 0 else 0.0), failures


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in ("read1", "write2"):
        print(__doc__, file=sys.stderr)
        return 2
    device, slave, count, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    client = ModbusSerialClient(device, framer=ModbusAsciiFramer, baudrate=115200, bytesize=8, parity="N",
                                stopbits=1, timeout=1)
    if not client.connect():
        print("cannot open " + device, file=sys.stderr)
        return 1
    try:
        if kind == "read1":
            rate, failures = measure(lambda: client.read_holding_registers(0x5000, 1, slave=slave), count)
        else:
            rate, failures = measure(lambda: client.write_registers(0x5000, [10, 1], slave=slave), count)
        print(f"{kind} {rate:.3f} {failures}")
    finally:
        client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
