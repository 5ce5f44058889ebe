"""Progress as the user sees it: plain lines at most one a second in a pipe, a bar redrawn in
place on a terminal. Both are paced by the clock, so these tests carry the ctest label
"threads"."""

import math
import os
import subprocess
import unittest

from cli_support import (NETWORK, TIMEOUT, Workspace, assert_paced_progress, command,
                         progress_lines)


class Progress(Workspace):
    def test_plain_lines_when_stderr_is_not_a_terminal(self):
        result = self.run_ok("--epochs", 5)
        assert_paced_progress(self, result, 5)
        progress = progress_lines(result.err)
        self.assertTrue(all(total == 5 for _, total, _ in progress), result)
        self.assertTrue(all(math.isfinite(loss) and loss >= 0 for _, _, loss in progress))
        self.assertNotIn("\r", result.err)
        # Progress goes to stderr only; the report to stdout.
        self.assertEqual(progress_lines(result.out), [])
        self.assertIn(NETWORK, result.table())

    def test_quiet_prints_no_progress(self):
        result = self.run_ok("--epochs", 3, "--quiet")
        self.assertEqual(result.err, "")
        self.assertIn(NETWORK, result.table())

    def test_a_bar_redrawn_in_place_on_a_terminal(self):
        master, slave = os.openpty()
        try:
            process = subprocess.Popen(command("--epochs", "40"), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=slave)
        finally:
            os.close(slave)
        chunks = []
        try:
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # EIO: the program closed the terminal
                    break
                if not chunk:
                    break
                chunks.append(chunk)
        finally:
            os.close(master)
        out = process.stdout.read().decode()
        process.stdout.close()
        self.assertEqual(process.wait(timeout=TIMEOUT), 0, out)
        shown = b"".join(chunks).decode(errors="replace")

        self.assertIn("\repoch ", shown)
        self.assertIn("left", shown)
        self.assertIn("epoch 40/40", shown)
        # A bar, not a line per pass (the terminal turns "\n" into "\r\n").
        self.assertNotIn("\nepoch", shown)
        self.assertLess(shown.count("\n"), 3, repr(shown))
        self.assertTrue(shown.endswith("\n"), repr(shown))
        # Each redraw clears what an earlier, longer one left, and fits 80 columns: a line
        # that wraps cannot be redrawn in place.
        for redraw in shown.strip().split("\r"):
            if redraw:
                self.assertTrue(redraw.endswith("\x1b[K"), repr(redraw))
                self.assertLess(len(redraw), 80, repr(redraw))
        self.assertIn(NETWORK, out)


if __name__ == "__main__":
    unittest.main()
