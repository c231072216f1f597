#!/usr/bin/env python3
# Times the tool from exec to its first complete screen (the area selection
# screen waiting for a key) on a pseudo-terminal of 80x25, over 20 starts.
# Usage: tools/measure-startup.py BINARY BOARD_DIRECTORY   (a demo board made
# by tools/make-demo-board.sh, run with REZEVORI_DRIVES=C=BOARD_DIRECTORY)
import fcntl, os, pty, select, struct, sys, termios, time

binary, board = sys.argv[1], sys.argv[2]
times = []
for _ in range(20):
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(board)
        os.environ.update(TERM='xterm', REZEVORI_DRIVES='C=' + board)
        os.execv(binary, [binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
    last = start
    # the screen is complete when the program has gone quiet, waiting for a key
    while select.select([fd], [], [], 0.2)[0]:
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
        last = time.perf_counter()
    times.append((last - start) * 1000)
    os.write(fd, b'\x1b')
    os.waitpid(pid, 0)
    os.close(fd)
times.sort()
print("start to first screen: median %.1f ms, min %.1f, max %.1f (%d starts)"
      % (times[len(times) // 2], times[0], times[-1], len(times)))
