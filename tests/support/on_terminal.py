#!/usr/bin/env python3
# Runs a command with its standard error on a pseudo-terminal and its standard output on a pipe;
# prints the status, then the bytes of each stream in hex, one line each.
import os
import pty
import subprocess
import sys
import threading

master, slave = pty.openpty()
child = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=slave)
os.close(slave)
out = []
# Standard output is read beside the terminal, so that neither can fill up and stop the child.
reader = threading.Thread(target=lambda: out.append(child.stdout.read()))
reader.start()
terminal = b""
while True:
    try:
        data = os.read(master, 65536)
    except OSError:  # EIO: every writer of the terminal has gone
        break
    if not data:
        break
    terminal += data
reader.join()
status = child.wait()
print(status)
print(out[0].hex())
print(terminal.hex())
