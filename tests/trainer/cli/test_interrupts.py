"""The program stopped from outside while it trains: interrupted with Ctrl-C, or held while a
file it will write is taken away. Each test orders itself on what the program writes, never on
the clock; they carry the ctest label "threads"."""

import os
import signal
import subprocess
import threading
import unittest

from cli_support import TIMEOUT, Workspace, command, sin_rows

OLD_TEXT = "the earlier file, which must survive\n"


def full_pipe():
    """A pipe whose buffer is already full: a process that writes to it waits there."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b"\0" * 65536)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return read_end, write_end


def waiting_on_a_pipe(pid):
    """Whether process `pid` sleeps in a write to a full pipe (Linux's /proc tells)."""
    try:
        with open(f"/proc/{pid}/wchan", encoding="ascii") as stream:
            return "pipe_write" in stream.read()
    except OSError:
        return False


def drain(read_end, into=None):
    """Reads `read_end` to its end on a thread of its own, appending the bytes to `into`;
    returns the thread."""

    def read_all():
        with os.fdopen(read_end, "rb") as stream:
            while chunk := stream.read(65536):
                if into is not None:
                    into.append(chunk)

    reader = threading.Thread(target=read_all, daemon=True)
    reader.start()
    return reader


def sleeps_in_pipe_writes():
    """Whether this kernel shows a process sleeping in a pipe write, as the ordering needs."""
    read_end, write_end = full_pipe()
    probe = subprocess.Popen(["sh", "-c", "echo x >&2"], stderr=write_end,
                             stdin=subprocess.DEVNULL)
    os.close(write_end)
    seen = False
    for _ in range(100000):
        if probe.poll() is not None:
            break
        if waiting_on_a_pipe(probe.pid):
            seen = True
            break
    drain(read_end).join(TIMEOUT)
    probe.wait(TIMEOUT)
    return seen


class Interrupts(Workspace):
    def test_an_interrupt_while_training_several_runs_ends_the_program_and_writes_nothing(self):
        data = self.write_csv("sin.csv", sin_rows(50), header=["x1", "x2", "y"])
        target = self.write_text("model.json", OLD_TEXT)
        # Ctrl-C's default action in the program, even where this test runs as a background
        # job, which ignores it and would hand that on.
        process = subprocess.Popen(
            command("--data", data, "--layers", "8:tanh", "--epochs", "1000000", "--runs",
                    "4", "--jobs", "2", "--save", target, "--plot", self.path("plot.svg")),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        # Only guards against a hang: the runs take hours.
        watchdog = threading.Timer(TIMEOUT, process.kill)
        watchdog.start()
        try:
            # The first progress line: the runs are under way.
            first = process.stderr.readline()
            self.assertTrue(first.startswith("runs 0/4 done"), first)
            self.assertIsNone(process.poll(), "the runs ended before the interrupt")
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=TIMEOUT)
        finally:
            watchdog.cancel()
            if process.poll() is None:
                process.kill()
                process.communicate()
        self.assertEqual(process.returncode, -signal.SIGINT, out + err)
        self.assertNotIn("RMSE", out)
        with open(target, encoding="utf-8") as stream:
            self.assertEqual(stream.read(), OLD_TEXT)
        self.assertEqual([entry for entry in os.listdir(self.path(".")) if "model.json." in entry],
                         [], "temporary files left behind")
        self.assertFalse(os.path.exists(self.path("plot.svg")))

    def test_a_file_that_cannot_be_written_at_the_end_exits_1(self):
        # The directory is there when the paths are checked and gone once training runs: the
        # program's first progress line meets a full pipe, and the directory goes while the
        # program waits there.
        if not sleeps_in_pipe_writes():
            self.skipTest("this kernel does not show where a process sleeps (/proc/PID/wchan)")
        data = self.write_csv("sin.csv", sin_rows(10))
        out_dir = self.path("out")
        for option in ("--save", "--plot"):
            with self.subTest(option):
                os.makedirs(out_dir, exist_ok=True)
                target = os.path.join(out_dir, "result.file")
                read_end, write_end = full_pipe()
                process = subprocess.Popen(
                    command("--data", data, "--layers", "2:tanh", "--epochs", "50",
                            "--validation-fraction", 0, option, target),
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=write_end,
                    text=True)
                os.close(write_end)
                try:
                    for _ in range(10**7):
                        if process.poll() is not None or waiting_on_a_pipe(process.pid):
                            break
                    self.assertIsNone(process.poll(), "the program ended before its progress")
                    os.rmdir(out_dir)
                    chunks = []
                    reader = drain(read_end, chunks)
                    out, _ = process.communicate(timeout=TIMEOUT)
                    reader.join(TIMEOUT)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.communicate()
                err = b"".join(chunks).replace(b"\0", b"").decode(errors="replace")
                self.assertTrue(err.startswith("epoch 1/50"), err)
                self.assertEqual(process.returncode, 1, out + err)
                self.assertIn("result.file", err)
                self.assertFalse(os.path.exists(target))


if __name__ == "__main__":
    unittest.main()
