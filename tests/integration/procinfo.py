"""What the kernel says about a process's scheduling, read from outside."""
import ctypes
import os

_libc = ctypes.CDLL(None, use_errno=True)
_SYS_IOPRIO_GET = 252  # x86_64
_IOPRIO_WHO_PROCESS = 1

IOPRIO_CLASS_NONE, IOPRIO_CLASS_RT, IOPRIO_CLASS_BE, IOPRIO_CLASS_IDLE = 0, 1, 2, 3


def nice(pid):
    return os.getpriority(os.PRIO_PROCESS, pid)


def policy(pid):
    return os.sched_getscheduler(pid)


def ioprio(pid):
    """(class, level) of the process's I/O priority."""
    v = _libc.syscall(_SYS_IOPRIO_GET, _IOPRIO_WHO_PROCESS, pid)
    if v < 0:
        raise OSError(ctypes.get_errno(), "ioprio_get")
    return v >> 13, v & 0x1FFF


def autogroup_nice(pid):
    try:
        with open(f"/proc/{pid}/autogroup") as f:
            return int(f.read().split("nice")[1])
    except (OSError, IndexError, ValueError):
        return None


def scheduling(pid):
    return {"nice": nice(pid), "policy": policy(pid), "io": ioprio(pid)}
