#!/usr/bin/env python3
"""Drives a running Audacity through its mod-script-pipe module.

  audacity_pipe.py [--timeout S] COMMAND...

Sends each command in turn and prints Audacity's answers; stops at the first
command Audacity reports as failed (exit code 1) or when Audacity does not
answer in time (exit code 3). The pipes are the module's fixed names for this
user: /tmp/audacity_script_pipe.to.UID and .from.UID.
"""
import argparse
import os
import signal
import sys


class PipeError(Exception):
    pass


class Deadline:
    """Raises PipeError in the main thread when a blocking open or read takes too long."""

    def __init__(self, seconds, what):
        self.seconds = seconds
        self.what = what

    def _expired(self, *_):
        raise PipeError(f"no answer from Audacity within {self.seconds:g} s: {self.what}")

    def __enter__(self):
        signal.signal(signal.SIGALRM, self._expired)
        signal.setitimer(signal.ITIMER_REAL, self.seconds)

    def __exit__(self, *_):
        signal.setitimer(signal.ITIMER_REAL, 0)


class AudacityPipe:
    def __init__(self, timeout):
        uid = os.getuid()
        to_path = f"/tmp/audacity_script_pipe.to.{uid}"
        from_path = f"/tmp/audacity_script_pipe.from.{uid}"
        self.timeout = timeout
        for path in (to_path, from_path):
            if not os.path.exists(path):
                raise PipeError(f"{path} does not exist: Audacity is not running with mod-script-pipe enabled")
        # Audacity opens its end of the command pipe first, then the answer pipe.
        with Deadline(timeout, "opening the scripting pipes"):
            self.to_pipe = open(to_path, "w")
            self.from_pipe = open(from_path, "r")

    def send(self, command, timeout=None):
        """The answer's lines up to "BatchCommand finished: ..." and whether it says OK."""
        lines = []
        with Deadline(timeout or self.timeout, command[:120]):
            self.to_pipe.write(command + "\n")
            self.to_pipe.flush()
            while True:
                line = self.from_pipe.readline()
                if line == "":
                    raise PipeError(f"Audacity closed its scripting pipe after: {command[:120]}")
                if line.startswith("BatchCommand finished:"):
                    return "".join(lines), line.strip() == "BatchCommand finished: OK"
                # An answer ends with an empty line; one may be left from an earlier client.
                if line != "\n" or lines:
                    lines.append(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    try:
        pipe = AudacityPipe(args.timeout)
        for command in args.commands:
            answer, ok = pipe.send(command)
            print(f"> {command[:200]}\n{answer}")
            if not ok:
                print(f"audacity: the command failed: {command[:200]}", file=sys.stderr)
                return 1
    except PipeError as error:
        print(f"audacity: {error}", file=sys.stderr)
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
