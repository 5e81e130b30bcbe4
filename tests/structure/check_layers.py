#!/usr/bin/env python3
"""The layering that the build keeps, checked over the source tree.

Usage: check_layers.py SOURCE_DIR WIDGETS_INCLUDE_DIR

- A core folder (platform/, words/, generator/, mail/, sync/, finisher/, outside their gui/
  folders) includes no header of a gui/ folder, of app/, and no header of QtWidgets.
- platform/media/ is core too; the QtGui headers its image readers use are allowed.
- No folder but app/ and the tests includes app/.
- An area's gui/ folder includes no other area's gui/ header.
- A library of a gui/ folder (an area's grumbex_<area>_gui, or the shared controls) links no other
  area's gui library: what two areas share lives in platform/gui.
Prints each breach with its file and line, and fails when there is one.
"""

import os
import re
import sys

SOURCE = sys.argv[1]
WIDGETS = sys.argv[2]
CORE = ["platform", "words", "generator", "mail", "sync", "finisher"]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')

widget_headers = {name for name in os.listdir(WIDGETS) if not name.endswith(".h")} if os.path.isdir(WIDGETS) else set()


def includes(folder, gui=True):
    """Each include of the C++ files under the folder, its gui/ folders left out unless asked for,
    as (file relative to the source, line number, header)."""
    for root, dirs, files in os.walk(os.path.join(SOURCE, folder)):
        if not gui:
            dirs[:] = [d for d in dirs if d != "gui"]
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if match:
                        yield os.path.relpath(path, SOURCE), number, match.group(1)


breaches = []
for folder in CORE:
    for path, number, header in includes(folder, gui=False):
        first = header.split("/")[0]
        if "/gui/" in "/" + header or first == "app" or first == "QtWidgets" or header in widget_headers:
            breaches.append("%s:%d: a core file includes %s" % (path, number, header))

for folder in CORE + ["bench", "tools"]:
    for path, number, header in includes(folder):
        if header.startswith("app/"):
            breaches.append("%s:%d: includes %s" % (path, number, header))

# An area's gui/ folder includes the gui headers of no other area; what areas share is in platform/gui.
for folder in CORE:
    for path, number, header in includes(os.path.join(folder, "gui")):
        parts = header.split("/")
        if len(parts) > 2 and parts[1] == "gui" and parts[0] not in (folder, "platform"):
            breaches.append("%s:%d: an area's gui file includes another area's %s" % (path, number, header))

# Every library of a gui/ folder (the areas' and the shared controls of platform/gui) links no area's
# gui library but itself.
LINK = re.compile(r"target_link_libraries\s*\(\s*(\w+)\b([^)]*)\)", re.S)
for folder in CORE:
    listing = os.path.join(SOURCE, folder, "gui", "CMakeLists.txt")
    if not os.path.exists(listing):
        continue
    with open(listing, encoding="utf-8") as cmake:
        text = cmake.read()
    for match in LINK.finditer(text):
        target = match.group(1)
        for linked in re.findall(r"grumbex_\w+_gui", match.group(2)):
            if linked != target:
                breaches.append("%s: %s links another area's gui library %s" % (os.path.relpath(listing, SOURCE), target, linked))

for breach in breaches:
    print(breach)
if breaches:
    sys.exit(1)
print("The layering holds: core folders include no widgets, gui/ or app/ headers; no area's gui library links another's.")
