"""What scripts/install and scripts/package share: a configured build tree,
the table of its install components that CMake writes there (ship.json, from
each format's ostrelline_ship() call), and one component installed with
cmake --install into a folder, with the list of files that made."""

import json
import os
import platform
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent


def fail(message):
    print(f"{Path(sys.argv[0]).name}: {message}", file=sys.stderr)
    sys.exit(1)


def build_preset(preset):
    """Configure (the first time) and build a preset; return its tree."""
    tree = SOURCE / "build" / preset
    jobs = os.environ.get("OSTRELLINE_JOBS", "6")
    print(f"== {preset}: build", flush=True)
    if not (tree / "build.ninja").exists():
        subprocess.run(["cmake", "--preset", preset], cwd=SOURCE, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", preset, "-j", jobs], cwd=SOURCE, check=True,
                   stdout=subprocess.DEVNULL)
    return tree


def placement(entry, prefix):
    """The folder a component's files go to below an install prefix
    (/usr/local, the package's /usr, any DIR): a format's in lib/, where its
    hosts look, what is no plug-in in its own folder (bin, share/...); None
    for what has no place on Linux."""
    if entry.get("folder"):
        return Path(prefix) / "lib" / entry["folder"]
    if entry.get("prefix_folder"):
        return Path(prefix) / entry["prefix_folder"]
    return None


def machine_platform():
    """The platform of the Linux builds this machine runs natively."""
    return f"linux-{platform.machine()}"


def system_of(platform_key):
    """linux or windows: what the archives of one system have in common."""
    return platform_key.split("-")[0]


def archives_of(tree, entry, trees):
    """The archives a component of this tree ships in: its own, and for a
    bundle shared by every architecture, each archive of the same system
    among the trees, so each carries every architecture's folder."""
    if not entry.get("shared_bundle"):
        return [entry["archive"]]
    return sorted({t.platform for t in trees if system_of(t.platform) == system_of(tree.platform)})


class Tree:
    """A configured build tree and its component table."""

    def __init__(self, path):
        self.path = Path(path).resolve()
        table = self.path / "ship.json"
        if not table.exists():
            fail(f"{self.path} is not a configured build tree (no ship.json)")
        data = json.loads(table.read_text())
        self.version = data["version"]
        self.platform = data["platform"]
        self.bits = data["bits"]
        self.components = data["components"]

    def install(self, component, prefix):
        """cmake --install one component under prefix; the files it wrote,
        relative to prefix, in order."""
        prefix = Path(prefix).resolve()
        result = subprocess.run(["cmake", "--install", str(self.path), "--component", component,
                                 "--prefix", str(prefix)], capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"installing {component} from {self.path} failed:\n{result.stdout}{result.stderr}")
        manifest = self.path / f"install_manifest_{component}.txt"
        files = [Path(line) for line in manifest.read_text().splitlines() if line]
        return [f.relative_to(prefix) for f in files]
