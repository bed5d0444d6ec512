"""The Debian package of one Linux build tree: ostrelline_VERSION-1_ARCH.deb,
made with dpkg-deb, one call per architecture (scripts/package makes one for
each Linux tree it is given).

Each install component with a Linux folder is installed below /usr as
scripts/install --prefix /usr would put it (the plug-ins in /usr/lib/vst,
/usr/lib/vst3, /usr/lib/clap and /usr/lib/lv2, the tool in /usr/bin, its
manual and completion below /usr/share); the package adds the copyright and
changelog that Debian policy asks for, strips the binaries as the archive's
packages are, and takes its dependencies from dpkg-shlibdeps. The same
bytes come on every run of one commit: every entry dated at the commit and
owned by root, modes 0755 or 0644, one xz thread."""

import gzip
import hashlib
import io
import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import time
from pathlib import Path

from ship_table import fail, placement

PACKAGE = "ostrelline"
REVISION = "1"
MAINTAINER = "kestrabyte <packages@kestrabyte.com>"
HOMEPAGE = "https://kestrabyte.com/plugins/ostrelline"
# The build tree's platform (ship.json) and Debian's name for its architecture.
ARCHITECTURES = {"linux-x86_64": "amd64", "linux-aarch64": "arm64"}
# The lintian tags this package keeps, each with the reason, written into
# the package where lintian reads them.
OVERRIDES = [
    ("initial-upload-closes-no-bugs",
     "Built by the project for its users, not uploaded to Debian: no ITP bug to close."),
]

DESCRIPTION = """\
four-band equaliser plug-in (VST 2, VST 3, CLAP, LV2)
Ostrelline is a four-band equaliser effect: High, HMid, LMid and Bass, each
the gain of one frequency region, with 0.5 neutral, through eight identical
band-split stages. It keeps near-silence clear of subnormal numbers and
dithers 32-bit output to each sample's own exponent; every format gives the
same samples.
.
This package installs it as a VST 2.4 plug-in, a VST 3 bundle, a CLAP
plug-in and an LV2 bundle in the folders where Linux hosts look without a
setting, and ostrelline, a command-line host that renders sound files
through it, draws its response and reads and writes its presets."""


def architecture(tree):
    if tree.platform not in ARCHITECTURES:
        fail(f"{tree.path}: no Debian architecture for the platform {tree.platform}")
    return ARCHITECTURES[tree.platform]


def package_name(version, arch):
    return f"{PACKAGE}_{version}-{REVISION}_{arch}.deb"


def gzip_bytes(data):
    # No name and no time in the header, the strongest level: what lintian
    # and reproducible builds want of a compressed manual page or changelog.
    raw = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as packed:
        packed.write(data)
    return raw.getvalue()


def is_elf(path):
    with open(path, "rb") as data:
        return data.read(4) == b"\x7fELF"


def cache_value(tree, name):
    cache = (tree.path / "CMakeCache.txt").read_text()
    match = re.search(rf"^{name}:[A-Z]+=(.*)$", cache, re.MULTILINE)
    return match.group(1) if match else ""


def copyright_text(year):
    return textwrap.dedent("""\
        Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
        Upstream-Name: Ostrelline
        Upstream-Contact: {maintainer}
        Source: {homepage}

        Files: *
        Copyright: {year} kestrabyte
        License: GPL-3+

        Files: usr/lib/vst3/*
        Copyright: {year} kestrabyte
                   Steinberg Media Technologies GmbH (the VST 3 SDK built into it)
        License: GPL-3+
        Comment: The VST 3 plug-in is built against Steinberg's VST 3 SDK under its
         GPLv3 licence.

        License: GPL-3+
         This program is free software: you can redistribute it and/or modify it
         under the terms of the GNU General Public License as published by the Free
         Software Foundation, either version 3 of the License, or (at your option)
         any later version.
         .
         This program is distributed in the hope that it will be useful, but WITHOUT
         ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or
         FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License for
         more details.
         .
         On Debian systems, the complete text of the GNU General Public License
         version 3 can be found in "/usr/share/common-licenses/GPL-3".
        """).format(maintainer=MAINTAINER, homepage=HOMEPAGE, year=year)


def changelog_text(version, epoch):
    # The C locale's day and month names, whatever the caller's locale.
    days = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
    months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    t = time.gmtime(epoch)
    date = f"{days[t.tm_wday]}, {t.tm_mday:02d} {months[t.tm_mon - 1]} {t.tm_year} {t.tm_hour:02d}:{t.tm_min:02d}:" \
           f"{t.tm_sec:02d} +0000"
    return (f"{PACKAGE} ({version}-{REVISION}) unstable; urgency=medium\n\n"
            f"  * Ostrelline {version}, packaged from the release build.\n\n"
            f" -- {MAINTAINER}  {date}\n")


def shlib_depends(binaries, arch):
    """The Depends line dpkg-shlibdeps computes for the binaries, from the
    shlibs and symbols files of the libraries they link."""
    with tempfile.TemporaryDirectory(prefix="ostrelline-shlibdeps-") as work:
        (Path(work) / "debian").mkdir()
        (Path(work) / "debian" / "control").write_text(
            f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: {arch}\n")
        environment = dict(os.environ, DEB_HOST_ARCH=arch)
        result = subprocess.run(["dpkg-shlibdeps", "-O", "--ignore-missing-info",
                                 *[f"-e{b}" for b in binaries]],
                                cwd=work, env=environment, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"dpkg-shlibdeps failed:\n{result.stderr}")
    for line in result.stdout.splitlines():
        if line.startswith("shlibs:Depends="):
            return line.split("=", 1)[1]
    fail(f"dpkg-shlibdeps gave no dependencies:\n{result.stdout}{result.stderr}")


def installed_size(root):
    # As dpkg-gencontrol counts it: a kibibyte per started kibibyte of each
    # file, one per folder.
    total = 0
    for path in root.rglob("*"):
        if path.is_relative_to(root / "DEBIAN"):
            continue
        total += 1 if path.is_dir() else (path.stat().st_size + 1023) // 1024
    return total


def fill(tree, root, version, epoch):
    """Every component with a Linux folder, installed below root/usr, the
    manual pages compressed, and what Debian asks of every package beside
    them: its copyright and changelog, and here the lintian overrides."""
    for component, entry in sorted(tree.components.items()):
        destination = placement(entry, root / "usr")
        if destination is not None:
            tree.install(component, destination)
    man = root / "usr" / "share" / "man"
    for page in sorted(p for p in man.rglob("*") if p.is_file() and p.suffix != ".gz"):
        page.with_name(page.name + ".gz").write_bytes(gzip_bytes(page.read_bytes()))
        page.unlink()
    doc = root / "usr" / "share" / "doc" / PACKAGE
    doc.mkdir(parents=True)
    (doc / "copyright").write_text(copyright_text(time.gmtime(epoch).tm_year))
    (doc / "changelog.Debian.gz").write_bytes(gzip_bytes(changelog_text(version, epoch).encode()))
    if OVERRIDES:
        overrides = root / "usr" / "share" / "lintian" / "overrides"
        overrides.mkdir(parents=True)
        (overrides / PACKAGE).write_text("".join(f"# {reason}\n{tag}\n" for tag, reason in OVERRIDES))


def write_package(tree, version, epoch, out):
    """Builds the package of one Linux tree into out; returns its path."""
    arch = architecture(tree)
    target = Path(out) / package_name(version, arch)
    with tempfile.TemporaryDirectory(prefix="ostrelline-deb-") as staging:
        root = Path(staging) / f"{PACKAGE}_{arch}"
        fill(tree, root, version, epoch)
        files = sorted(p for p in root.rglob("*") if p.is_file())
        binaries = [p for p in files if is_elf(p)]
        strip = cache_value(tree, "CMAKE_STRIP") or "strip"
        for binary in binaries:
            subprocess.run([strip, "--remove-section=.comment", "--remove-section=.note", "--strip-unneeded",
                            str(binary)], check=True)
        programs = root / "usr" / "bin"
        for path in [root, *sorted(root.rglob("*"))]:
            executable = path.is_dir() or path.parent == programs
            path.chmod(0o755 if executable else 0o644)

        control = root / "DEBIAN"
        control.mkdir()
        fields = [("Package", PACKAGE), ("Version", f"{version}-{REVISION}"), ("Architecture", arch),
                  ("Maintainer", MAINTAINER), ("Installed-Size", str(installed_size(root))),
                  ("Depends", shlib_depends(binaries, arch)), ("Section", "sound"),
                  ("Priority", "optional"), ("Homepage", HOMEPAGE)]
        synopsis, *body = DESCRIPTION.splitlines()
        text = "".join(f"{name}: {value}\n" for name, value in fields)
        text += f"Description: {synopsis}\n" + "".join(f" {line}\n" for line in body)
        (control / "control").write_text(text)
        sums = [f"{hashlib.md5(p.read_bytes()).hexdigest()}  {p.relative_to(root).as_posix()}" for p in files]
        (control / "md5sums").write_text("\n".join(sums) + "\n")
        for path in [control, control / "control", control / "md5sums"]:
            path.chmod(0o755 if path.is_dir() else 0o644)
        for path in [root, *root.rglob("*")]:
            os.utime(path, (epoch, epoch), follow_symlinks=False)

        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        result = subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--threads-max=1", "--build",
                                 str(root), str(target)], env=environment, capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"dpkg-deb failed:\n{result.stdout}{result.stderr}")
    return target
