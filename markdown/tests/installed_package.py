#!/usr/bin/env python3
"""Builds the library on its own, installs it into a temporary prefix, and
builds and runs the examples of markdown/README.md against what was
installed: once through its CMake package, once through its pkg-config file.
Also checks that the README shows each example as it is in its file.

usage: installed_package.py --work DIR [--cxx COMPILER] [--cmake CMAKE]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

MARKDOWN = Path(__file__).resolve().parent.parent
EXAMPLES = MARKDOWN / "examples"
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]

NOTE = """# Notes

See [the plan](plan.md#steps), [[Ideas]], [a site](https://example.com/x.md)
and ![a picture](a.md).

## `code` and $x$
"""
NOTE_HTML_TAIL = '<h2><code>code</code> and <span class="math math-inline">x</span></h2>\n'
# What each example prints for NOTE.
EXPECTED = {
    "to_html": '<h1>Notes</h1>\n<p>See <a href="plan.md#steps">the plan</a>,'
               ' <a href="Ideas">Ideas</a>, <a href="https://example.com/x.md">a site</a>\n'
               'and <img src="a.md" alt="a picture" />.</p>\n' + NOTE_HTML_TAIL,
    "rewrite_links": '<h1>Notes</h1>\n<p>See <a href="plan.html#steps">the plan</a>,'
                     ' <a href="Ideas.html">Ideas</a>,'
                     ' <a href="https://example.com/x.md">a site</a>\n'
                     'and <img src="a.md" alt="a picture" />.</p>\n' + NOTE_HTML_TAIL,
    "table_of_contents": "- Notes\n  - code and x\n",
}


def run(argv, **kwargs):
    """Runs a command, its output shown only when it fails."""
    result = subprocess.run([str(a) for a in argv], capture_output=True, text=True, check=False,
                            **kwargs)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, argv))}\n"
                 f"{result.stdout}{result.stderr}")
    return result.stdout


def check_outputs(how, programs):
    """Runs each example program on NOTE; returns the failures."""
    failures = []
    for name, program in programs.items():
        output = run([program], input=NOTE)
        if output != EXPECTED[name.removesuffix("_static")]:
            failures.append(f"{how}: {name} printed\n{output}\ninstead of\n"
                            f"{EXPECTED[name.removesuffix('_static')]}")
    return failures


def check_install(prefix):
    """The files a package must hold; returns the failures and the version
    that version.hpp gives."""
    failures = []
    libdirs = [d for d in (prefix / "lib", prefix / "lib64") if d.is_dir()]
    libdir = next((d for d in libdirs if (d / "libpullmark.a").exists()), None)
    if libdir is None:
        return [f"no libpullmark.a under {prefix}"], None
    for path in ("include/pullmark/markdown/parser.hpp", "include/pullmark/markdown/event.hpp",
                 "include/pullmark/markdown/html.hpp", "include/pullmark/markdown/version.hpp"):
        if not (prefix / path).is_file():
            failures.append(f"not installed: {path}")
    for path in ("cmake/pullmark/pullmarkConfig.cmake",
                 "cmake/pullmark/pullmarkConfigVersion.cmake", "pkgconfig/pullmark.pc"):
        if not (libdir / path).is_file():
            failures.append(f"not installed: {libdir.name}/{path}")
    header = prefix / "include/pullmark/markdown/version.hpp"
    version = re.search(r'PULLMARK_VERSION_STRING "((\d+)\.\d+\.\d+)"',
                        header.read_text(encoding="utf-8") if header.is_file() else "")
    soname = re.search(r"SONAME\s+(\S+)", run(["objdump", "-p", libdir / "libpullmark.so"]))
    if not version or not soname or soname[1] != f"libpullmark.so.{version[2]}":
        failures.append(f"libpullmark.so's SONAME ({soname and soname[1]}) is not"
                        f" libpullmark.so.MAJOR for version.hpp's {version and version[1]}")
    return failures, version[1] if version else None


def check_readme():
    """Each example's file, whole, is a code block of the README."""
    readme = (MARKDOWN / "README.md").read_text(encoding="utf-8")
    return [f"README.md does not show {name}.cpp as it is" for name in EXPECTED
            if f"```cpp\n{(EXAMPLES / f'{name}.cpp').read_text(encoding='utf-8')}```" not in readme]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", type=Path, required=True, help="folder to build in (emptied)")
    parser.add_argument("--cxx", default=os.environ.get("CXX", "c++"), help="C++ compiler")
    parser.add_argument("--cmake", default="cmake", help="CMake program")
    args = parser.parse_args()
    work = args.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    jobs = str(os.cpu_count() or 2)
    build, prefix = work / "build", work / "prefix"
    compiler = f"-DCMAKE_CXX_COMPILER={args.cxx}"

    # The README's three commands.
    run([args.cmake, "-S", MARKDOWN, "-B", build, compiler, "-DPULLMARK_WERROR=ON"])
    run([args.cmake, "--build", build, "-j", jobs])
    run([args.cmake, "--install", build, "--prefix", prefix])
    failures, version = check_install(prefix)

    examples = work / "examples"
    run([args.cmake, "-S", EXAMPLES, "-B", examples, compiler, f"-DCMAKE_PREFIX_PATH={prefix}",
         f"-DCMAKE_CXX_FLAGS={' '.join(WARNINGS)}"])
    run([args.cmake, "--build", examples, "-j", jobs])
    failures += check_outputs("find_package", {name: examples / name
                                               for name in [*EXPECTED, "to_html_static"]})

    environment = dict(os.environ, PKG_CONFIG_PATH=str(next(prefix.glob("lib*/pkgconfig"))))
    flags = run(["pkg-config", "--cflags", "--libs", "pullmark"], env=environment).split()
    libdir = run(["pkg-config", "--variable=libdir", "pullmark"], env=environment).strip()
    if "-lutf8proc" not in run(["pkg-config", "--static", "--libs", "pullmark"], env=environment):
        failures.append("pkg-config --static does not name utf8proc")
    if run(["pkg-config", "--modversion", "pullmark"], env=environment).strip() != version:
        failures.append(f"pullmark.pc does not give the version of version.hpp, {version}")
    programs = {}
    for name in EXPECTED:
        programs[name] = work / f"{name}-pkg-config"
        run([args.cxx, "-std=c++20", *WARNINGS, EXAMPLES / f"{name}.cpp", "-o", programs[name],
             *flags, f"-Wl,-rpath,{libdir}"])
    failures += check_outputs("pkg-config", programs)

    failures += check_readme()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
