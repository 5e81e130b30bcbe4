#!/usr/bin/env python3
"""What "cmake --install" gives a desktop user, checked on temporary prefixes: the installed tree
and its modes, the stripped program, the desktop entry (desktop-file-validate) starting the launcher
by its name, the note when the launcher's folder is not on the search path, the launcher answering
--version and --help without a display, the program started through the launcher writing its data
files next to itself, a moved prefix and a linked launcher, staging with DESTDIR, and the refusal of
destinations that cannot be written.

Run by CTest:  install_test.py <build tree> <cmake> <version> <desktop-file-validate>
"""

import os
import pwd
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BUILD, CMAKE, VERSION, VALIDATE = sys.argv[1:5]

ICON_SIZES = (16, 32, 48, 64, 128, 256)
# What the first start writes out next to the program.
DATA_FILES = ("Cursor.ani", "DOG.ani", "Hand.ani", "E-mail.avi", "Help/Grumbex.chm", "Mask.txt", "BD/1.txt",
              "SMTP.ini", "Swaptail")
REFUSAL = "cannot be created or written by this user"
# Long enough for a sanitizer build on a busy machine; a healthy start takes a second or two.
START_DEADLINE = 90


SEARCH_PATH_NOTE = "is not on the search path"


def install(prefix, destdir=None, user=None, search_path=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir is not None:
        env["DESTDIR"] = destdir
    if search_path is not None:
        env["PATH"] = search_path
    command = [CMAKE, "--install", BUILD, "--prefix", prefix]
    if user is not None:
        command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups"] + command
    return subprocess.run(command, env=env, capture_output=True, text=True)


def without_display():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


def files_below(folder):
    found = set()
    for root, dirs, files in os.walk(folder):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def elf_sections(path):
    """The names of the sections of an ELF file (64-bit, little-endian)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:6] != b"\x7fELF\x02\x01":
        raise AssertionError(f"{path} is no 64-bit little-endian ELF file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQ", data, shoff + i * shentsize) for i in range(shnum)]
    names_offset = headers[shstrndx][4]
    names = []
    for header in headers:
        start = names_offset + header[0]
        names.append(data[start:data.index(b"\0", start)].decode())
    return names


def desktop_entry(path):
    """The keys of the [Desktop Entry] group, string escapes resolved."""
    keys = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif "=" in line and group == "[Desktop Entry]":
                key, value = line.split("=", 1)
                out, i = [], 0
                while i < len(value):
                    if value[i] == "\\" and i + 1 < len(value):
                        out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1],
                                                                                              "\\" + value[i + 1]))
                        i += 2
                    else:
                        out.append(value[i])
                        i += 1
                keys[key.strip()] = "".join(out)
    return keys


def exec_arguments(value):
    """The arguments of an Exec value: quoted ones with their backslash escapes, %% as %."""
    arguments, current, i, quoted, started = [], [], 0, False, False
    while i < len(value):
        c = value[i]
        if quoted:
            if c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
                current.append(value[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            else:
                current.append(c)
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started:
                arguments.append("".join(current))
            current, started = [], False
        elif c == "%" and value[i + 1:i + 2] == "%":
            current.append("%")
            started = True
            i += 1
        else:
            current.append(c)
            started = True
        i += 1
    if started:
        arguments.append("".join(current))
    return arguments


class InstalledTree(unittest.TestCase):
    """One installation into a prefix whose path holds blanks and a dollar sign."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="grumbex-install-")
        cls.prefix = os.path.join(cls.scratch, "my apps $HOME")
        result = install(cls.prefix)
        if result.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{result.stdout}\n{result.stderr}")
        cls.install_output = result.stdout + result.stderr
        cls.installed = files_below(cls.prefix)  # before the program's first start adds its data files
        cls.launcher = os.path.join(cls.prefix, "bin", "grumbex")
        cls.program_folder = os.path.join(cls.prefix, "lib", "grumbex")
        cls.entry = os.path.join(cls.prefix, "share", "applications", "grumbex.desktop")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_tree_and_modes(self):
        icons = {f"share/icons/hicolor/{s}x{s}/apps/grumbex.png" for s in ICON_SIZES}
        expected = {"bin/grumbex", "lib/grumbex/Grumbex", "share/applications/grumbex.desktop",
                    "share/icons/hicolor/scalable/apps/grumbex.svg"} | icons
        self.assertEqual(self.installed, expected)
        modes = {"bin/grumbex": 0o755, "lib/grumbex/Grumbex": 0o755, "share/applications/grumbex.desktop": 0o644,
                 "share/icons/hicolor/scalable/apps/grumbex.svg": 0o644}
        modes.update({icon: 0o644 for icon in icons})
        for name, mode in modes.items():
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.prefix, name)).st_mode), mode, name)
        # The program folder is the installing user's to write into.
        info = os.stat(self.program_folder)
        self.assertEqual(info.st_uid, os.geteuid())
        self.assertTrue(info.st_mode & stat.S_IWUSR)
        for s in ICON_SIZES:
            self.assertEqual(png_size(os.path.join(self.prefix, f"share/icons/hicolor/{s}x{s}/apps/grumbex.png")),
                             (s, s))
        with open(os.path.join(self.prefix, "share/icons/hicolor/scalable/apps/grumbex.svg"), encoding="utf-8") as f:
            self.assertIn("<svg", f.read())

    def test_program_is_stripped(self):
        sections = elf_sections(os.path.join(self.program_folder, "Grumbex"))
        self.assertIn(".text", sections)
        self.assertFalse({".symtab", ".debug_info", ".debug_line"} & set(sections), sections)
        # The build tree keeps its symbols for the debugger.
        self.assertIn(".symtab", elf_sections(os.path.join(BUILD, "Grumbex", "Grumbex")))

    def test_desktop_entry(self):
        if not os.path.isfile(VALIDATE):
            self.fail(f"desktop-file-validate not found ({VALIDATE}); tools/install-deps.sh installs it")
        result = subprocess.run([VALIDATE, self.entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        keys = desktop_entry(self.entry)
        self.assertEqual(keys["Type"], "Application")
        self.assertEqual(keys["Name"], "Grumbex")
        self.assertRegex(keys["Comment"], "[а-яА-Я]")
        self.assertEqual(keys["Icon"], "grumbex")
        self.assertEqual(keys["StartupWMClass"], "Grumbex")
        self.assertEqual(keys["X-Grumbex-Version"], VERSION)
        self.assertIn("Game", keys["Categories"].split(";"))
        # The launcher by its name, found on the search path: no folder of the installation, so that
        # the prefix can be moved.
        self.assertEqual(exec_arguments(keys["Exec"]), ["grumbex"])
        with open(self.entry, encoding="utf-8") as f:
            self.assertNotIn(self.scratch, f.read())

    def test_a_launcher_off_the_search_path_is_told(self):
        # The temporary prefix's bin folder is on nobody's search path.
        self.assertIn(SEARCH_PATH_NOTE, " ".join(self.install_output.split()))
        self.assertIn(os.path.join(self.prefix, "bin"), self.install_output)

    def test_launcher_answers_without_display(self):
        env = without_display()
        version = subprocess.run([self.launcher, "--version"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual((version.returncode, version.stdout, version.stderr), (0, f"Grumbex {VERSION}\n", ""))

        usage = subprocess.run([self.launcher, "--help"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual((usage.returncode, usage.stderr), (0, ""))
        # Named by the command that started it, not by the program file's path that the launcher runs.
        self.assertTrue(usage.stdout.startswith("Usage: grumbex [options]\n"), usage.stdout)
        self.assertIn("--version", usage.stdout)

        wrong = subprocess.run([self.launcher, "--bogus"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual((wrong.returncode, wrong.stdout), (1, ""))
        self.assertTrue(wrong.stderr.startswith("Unknown option 'bogus'.\n"), wrong.stderr)
        self.assertIn("Usage: grumbex [options]\n", wrong.stderr)

    def test_program_starts_and_writes_its_data_files_next_to_itself(self):
        config = os.path.join(self.scratch, "config")
        os.mkdir(config)
        log_path = os.path.join(self.scratch, "start.log")
        env = dict(without_display(), QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config)
        with open(log_path, "w") as log:
            # Started from elsewhere, so that nothing depends on the working folder.
            program = subprocess.Popen([self.launcher], env=env, cwd=self.scratch, stdout=log,
                                       stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + START_DEADLINE
            missing = list(DATA_FILES)
            while missing:
                if program.poll() is not None:
                    with open(log_path) as log:
                        self.fail(f"the program ended with status {program.returncode}:\n{log.read()}")
                if time.monotonic() > deadline:
                    self.fail(f"no {missing} in {self.program_folder} after {START_DEADLINE} s")
                time.sleep(0.05)
                missing = [f for f in DATA_FILES if not os.path.exists(os.path.join(self.program_folder, f))]
            # The launcher gave way to the installed program itself, which still runs (its profile
            # dialog waits for an answer, since the configuration folder is empty).
            self.assertEqual(os.readlink(f"/proc/{program.pid}/exe"),
                             os.path.realpath(os.path.join(self.program_folder, "Grumbex")))
            self.assertIsNone(program.poll())
        finally:
            program.kill()
            program.wait(timeout=60)
        self.assertTrue(os.access(os.path.join(self.program_folder, "Swaptail"), os.X_OK))


class Relocation(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="grumbex-install-")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def run_version(self, launcher):
        result = subprocess.run([launcher, "--version"], env=without_display(), capture_output=True, text=True,
                                timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, f"Grumbex {VERSION}\n"), result.stderr)

    def test_moved_prefix_replaced_program_and_linked_launcher(self):
        first = os.path.join(self.scratch, "first")
        moved = os.path.join(self.scratch, "moved")
        result = install(first, search_path=os.path.join(first, "bin") + ":" + os.environ.get("PATH", ""))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(SEARCH_PATH_NOTE, " ".join((result.stdout + result.stderr).split()))
        os.rename(first, moved)
        self.run_version(os.path.join(moved, "bin", "grumbex"))
        # The menu entry still starts the launcher: it names no folder.
        keys = desktop_entry(os.path.join(moved, "share", "applications", "grumbex.desktop"))
        self.assertEqual(exec_arguments(keys["Exec"]), ["grumbex"])
        # An update deletes the program file and puts a new one in its place.
        program = os.path.join(moved, "lib", "grumbex", "Grumbex")
        shutil.copy2(program, program + ".new")
        os.remove(program)
        os.rename(program + ".new", program)
        self.run_version(os.path.join(moved, "bin", "grumbex"))
        links = os.path.join(self.scratch, "links")
        os.mkdir(links)
        os.symlink(os.path.join(moved, "bin", "grumbex"), os.path.join(links, "grumbex"))
        self.run_version(os.path.join(links, "grumbex"))

    def test_destdir_stages_the_files_for_their_prefix(self):
        stage = os.path.join(self.scratch, "stage")
        prefix = "/opt/grumbex-staged-" + os.path.basename(self.scratch)
        result = install(prefix, destdir=stage)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(prefix))
        staged = stage + prefix
        self.assertTrue(os.path.isfile(os.path.join(staged, "lib", "grumbex", "Grumbex")))
        keys = desktop_entry(os.path.join(staged, "share", "applications", "grumbex.desktop"))
        self.assertEqual(exec_arguments(keys["Exec"]), ["grumbex"])
        # Staged files are installed elsewhere later: nothing is said about this machine's search path.
        self.assertNotIn(SEARCH_PATH_NOTE, " ".join((result.stdout + result.stderr).split()))


class Refusal(unittest.TestCase):
    """Root, who runs the tests, can write anywhere; a destination below a regular file cannot be
    created even by root. The folder that only another user can write is tried as the user nobody."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="grumbex-install-")
        self.file = os.path.join(self.scratch, "a file")
        with open(self.file, "w") as f:
            f.write("not a folder\n")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def assertRefused(self, result):
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(REFUSAL, " ".join((result.stdout + result.stderr).split()))
        self.assertIn("--prefix ~/.local", result.stdout + result.stderr)

    def test_prefix_below_a_file(self):
        self.assertRefused(install(os.path.join(self.file, "prefix")))

    def test_destdir_below_a_file(self):
        self.assertRefused(install("/usr", destdir=os.path.join(self.file, "stage")))

    def test_folder_of_another_user(self):
        prefix = os.path.join(self.scratch, "system")
        os.mkdir(prefix, 0o755)
        user = None
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
            probe = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", "test", "-r",
                     os.path.join(BUILD, "cmake_install.cmake")]
            os.chmod(self.scratch, 0o755)
            if subprocess.run(probe).returncode != 0:
                self.skipTest("the user nobody cannot read the build tree")
        else:
            os.chmod(prefix, 0o555)
        self.assertRefused(install(prefix, user=user))
        self.assertEqual(os.listdir(prefix), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
