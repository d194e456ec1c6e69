"""The virtual display of the Python checks (pychess's, the desktop
programs'), as xvfb_start of tools/lib/headless.sh is the shell scripts':
Xvfb picks a free display number and reports it on a pipe.

The scripts of tools/ci import it with tools/lib on sys.path and
sys.dont_write_bytecode set, so that nothing compiled is left here."""
import os
import subprocess


def start_xvfb(log_path, screen="1024x768x24", env=None):
    """Starts Xvfb in a session of its own (the caller ends it), its messages
    to log_path. Returns the process and its display ":N"; the display is
    None, and the process killed, when Xvfb reported none."""
    read_fd, write_fd = os.pipe()
    with open(log_path, "w") as log:
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", screen],
                                pass_fds=(write_fd,), stdout=log, stderr=log, env=env, start_new_session=True)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        proc.kill()
        proc.wait()
        return proc, None
    return proc, ":" + number.decode().strip()
