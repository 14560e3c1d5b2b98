#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Each program's --help says what its manual page says: the same synopsis and the same options,
word for word, in the same order; --version names the version of the build; an unknown option is
refused with status 2. The pages themselves render without a warning from man.

Usage: check_manual_pages.py <folder of the built .1 pages> <version> <program>...
"""
import os
import re
import subprocess
import sys


def render(page):
    # Wide enough that no paragraph is broken or hyphenated.
    env = dict(os.environ, MANWIDTH="1000", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat")
    env.pop("MAN_KEEP_FORMATTING", None)
    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=env,
                          capture_output=True, text=True, check=True)
    return done.stdout, done.stderr


def sections(text):
    found, name = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            name = line
            found[name] = []
        elif name:
            found[name].append(line.rstrip())
    return found


def page_options(lines):
    """(tag, description) of each entry of the rendered OPTIONS section."""
    entries = []
    for line in lines:
        tagged = re.match(r"^ {7}(\S.*?)(?: {2,}(\S.*))?$", line)
        if tagged:
            entries.append([tagged.group(1), tagged.group(2) or ""])
        elif line.startswith(" " * 14) and entries:
            entries[-1][1] += " " + line.strip()
    return [(tag, " ".join(text.split())) for tag, text in entries]


def help_options(text):
    lines = text.split("\n")
    start = lines.index("Options:") + 1
    entries = []
    for line in lines[start:]:
        if not line:
            break
        tagged = re.match(r"^  (-\S.*?)(?: {2,}(\S.*))?$", line)
        if tagged:
            entries.append([tagged.group(1), tagged.group(2) or ""])
        elif line.startswith("    ") and entries:
            entries[-1][1] += " " + line.strip()
        else:
            raise ValueError(f"unexpected line in the options of --help: {line!r}")
    return [(tag, " ".join(text.split())) for tag, text in entries]


def run(program, *arguments):
    return subprocess.run([program, *arguments], capture_output=True, text=True, timeout=30,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def check(pages, version, program):
    name = os.path.basename(program)
    failures = []
    rendered, warnings = render(os.path.join(pages, name + ".1"))
    if warnings:
        failures.append(f"man warns about {name}.1:\n{warnings}")
    found = sections(rendered)
    synopsis = " ".join(" ".join(found.get("SYNOPSIS", [])).split())
    options = page_options(found.get("OPTIONS", []))
    if not options:
        failures.append(f"{name}.1 has no options")
    if f"Veltroa {version}" not in rendered.splitlines()[-1]:
        failures.append(f"the footer of {name}.1 does not name version {version}: {rendered.splitlines()[-1].strip()}")

    shown = run(program, "--help")
    if shown.returncode != 0 or shown.stderr:
        failures.append(f"{name} --help: status {shown.returncode}, stderr {shown.stderr!r}")
    usage = shown.stdout.split("\n", 1)[0]
    if usage != "Usage: " + synopsis:
        failures.append(f"{name}: --help says {usage!r}, the page's synopsis {synopsis!r}")
    if help_options(shown.stdout) != options:
        failures.append(f"{name}: --help lists {help_options(shown.stdout)}\n  the page lists {options}")

    told = run(program, "--version")
    if (told.returncode, told.stdout) != (0, f"{name} {version}\n"):
        failures.append(f"{name} --version: status {told.returncode}, {told.stdout!r}")

    refused = run(program, "--no-such-option")
    if (refused.returncode, refused.stdout) != (2, "") or \
            not refused.stderr.startswith(f"{name}: unknown option --no-such-option\n"):
        failures.append(f"{name} --no-such-option: status {refused.returncode}, stderr {refused.stderr!r}")
    return failures


def main():
    pages, version, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = [failure for program in programs for failure in check(pages, version, program)]
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
