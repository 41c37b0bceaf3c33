# Runs a shell in a pseudo-terminal for the stand-in node's terminals, with only what ships with Python.
# stdin is the keyboard and stdout the screen, both raw bytes passed unchanged; fd 3 carries size changes
# as lines "cols rows". Exits with the shell's exit code once the shell has ended.

import errno
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios

CONTROL_FD = 3


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def main():
    shell = sys.argv[1:] or ["/bin/sh", "-i"]
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(shell[0], shell)
    set_size(master, 80, 24)
    # Stopping the host hangs up the shell, which then ends with its own exit status.
    signal.signal(signal.SIGTERM, lambda *_: os.kill(pid, signal.SIGHUP))
    inputs = [0, master, CONTROL_FD]
    pending = b""
    while True:
        try:
            ready, _, _ = select.select(inputs, [], [])
        except InterruptedError:
            continue
        if master in ready:
            try:
                data = os.read(master, 65536)
            except OSError as e:
                if e.errno != errno.EIO:
                    raise
                data = b""
            if not data:
                break
            os.write(1, data)
        if 0 in ready:
            data = os.read(0, 65536)
            if data:
                os.write(master, data)
            else:
                inputs.remove(0)
                os.kill(pid, signal.SIGHUP)
        if CONTROL_FD in ready:
            data = os.read(CONTROL_FD, 4096)
            if not data:
                inputs.remove(CONTROL_FD)
                continue
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                parts = line.split()
                if len(parts) == 2 and parts[0].isdigit() and parts[1].isdigit():
                    # The kernel tells the shell's foreground job with SIGWINCH.
                    set_size(master, int(parts[0]), int(parts[1]))
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status >> 8)


if __name__ == "__main__":
    main()
