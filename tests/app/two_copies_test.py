#!/usr/bin/env python3
"""Two copies of Grumbex started at the same moment in one program folder, as a user who double-clicks
twice: both come up, the default data files they both write out at the first start are whole, both
hold the shared lock on the program file that Swaptail waits for, and both end cleanly (status 0,
the lock released) when the system asks them to stop with SIGTERM, in the profile dialog of the
first start.

Usage: two_copies_test.py GRUMBEX DATA_FOLDER
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import fcntl

GRUMBEX = sys.argv[1]
DATA = sys.argv[2]
# Written out from the program's own resources; compared with the files they were made from.
SHIPPED = ["Mask.txt", "BD/1.txt", "E-mail.avi", "Cursor.ani", "DOG.ani", "Hand.ani", "Help/Grumbex.chm"]


def shared_locks(path):
    """How many shared (flock) locks are held on the file."""
    inode = os.stat(path).st_ino
    count = 0
    with open("/proc/locks") as locks:
        for line in locks:
            fields = line.split()
            if "FLOCK" in fields and "READ" in fields and fields[-3].endswith(":%d" % inode):
                count += 1
    return count


def lock_is_free(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False
    finally:
        os.close(fd)


def wait_for(condition, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class TwoCopies(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="grumbex-two-")
        self.folder = os.path.join(self.work, "program")
        os.mkdir(self.folder)
        self.program = os.path.join(self.folder, "Grumbex")
        shutil.copy2(GRUMBEX, self.program)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.copies = []

    def tearDown(self):
        for copy in self.copies:
            if copy.poll() is None:
                copy.kill()
                copy.wait()
        shutil.rmtree(self.work)

    def start_two(self):
        self.copies = [subprocess.Popen([self.program], cwd=self.work, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL) for _ in range(2)]

    def both_up(self):
        files = [os.path.join(self.folder, name) for name in SHIPPED + ["Swaptail", "SMTP.ini"]]
        return shared_locks(self.program) == 2 and all(os.path.exists(path) for path in files)

    def stop_both(self):
        for copy in self.copies:
            copy.send_signal(signal.SIGTERM)
        for copy in self.copies:
            self.assertEqual(copy.wait(timeout=30), 0)
        self.assertTrue(lock_is_free(self.program))

    def test_two_first_starts_and_two_more(self):
        # The first start: no profile yet, so each copy waits in the profile dialog.
        self.start_two()
        self.assertTrue(wait_for(self.both_up), "both copies come up and write out their files")
        for name in SHIPPED:
            with open(os.path.join(DATA, name), "rb") as shipped, open(os.path.join(self.folder, name), "rb") as written:
                self.assertEqual(shipped.read(), written.read(), name)
        self.assertTrue(os.access(os.path.join(self.folder, "Swaptail"), os.X_OK))
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(["BD", "Cursor.ani", "DOG.ani", "E-mail.avi",
                         "Grumbex", "Hand.ani", "Help", "Mask.txt", "SMTP.ini", "Swaptail"]))
        self.assertFalse(lock_is_free(self.program))
        self.stop_both()

        # Started again, with the files in place: nothing is written over them, and both end as before.
        stamps = {name: os.stat(os.path.join(self.folder, name)).st_mtime_ns for name in SHIPPED}
        self.start_two()
        self.assertTrue(wait_for(lambda: shared_locks(self.program) == 2))
        self.stop_both()
        self.assertEqual(stamps, {name: os.stat(os.path.join(self.folder, name)).st_mtime_ns for name in SHIPPED})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
