#!/usr/bin/env python3
"""Tests of scripts/check-format over small trees written to a temporary folder.

The trees are written here rather than checked in, so that formatting the
repository cannot mend the badly formatted files they need.
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECKER = HERE / "check-format"
STYLE = HERE.parent / ".clang-format"

FORMATTED = '#include "core/text.h"\n\nnamespace orvexia {\n\nint twice(int n) {\n    return 2 * n;\n}\n\n}  // namespace orvexia\n'
# Formatted up to line 5, where the body is squeezed onto one line.
UNFORMATTED = '#include "core/text.h"\n\nnamespace orvexia {\n\nint twice(int n){return 2*n;}\n\n}  // namespace orvexia\n'


def tree(files):
    root = Path(tempfile.mkdtemp(prefix="check-format-"))
    shutil.copy(STYLE, root / ".clang-format")
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    return root


def run(root: Path):
    done = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


class FormatCheckTest(unittest.TestCase):
    def check(self, files):
        root = tree(files)
        self.addCleanup(shutil.rmtree, root)
        return run(root)

    def test_lists_exactly_the_files_that_differ(self):
        code, lines = self.check(
            {
                "src/core/text.cpp": FORMATTED,
                "src/core/text.h": UNFORMATTED,
                "bench/portal_get/bench.cpp": UNFORMATTED,
                "fuzz/json_fuzz.cpp": FORMATTED,
                "tools/probe/probe.cc": UNFORMATTED,
                # Neither C++ nor in the native tree: not looked at.
                "src/core/notes.txt": UNFORMATTED,
                "web/src/x.cpp": UNFORMATTED,
                "src/node_modules/dep/dep.h": UNFORMATTED,
            }
        )
        self.assertEqual(code, 1)
        self.assertEqual(
            lines,
            [
                "bench/portal_get/bench.cpp:5: differs from .clang-format",
                "src/core/text.h:5: differs from .clang-format",
                "tools/probe/probe.cc:5: differs from .clang-format",
                "[format] 3 of 5 files differ from .clang-format",
                "[format] fix a file with: clang-format -i FILE",
            ],
        )

    def test_a_formatted_tree_passes(self):
        code, lines = self.check({"src/core/text.cpp": FORMATTED, "fuzz/json_fuzz.cpp": FORMATTED})
        self.assertEqual((code, lines), (0, ["[format] 0 of 2 files differ from .clang-format"]))

    def test_a_tree_without_the_style_file_cannot_run(self):
        root = tree({"src/core/text.cpp": FORMATTED})
        self.addCleanup(shutil.rmtree, root)
        (root / ".clang-format").unlink()
        self.assertEqual(run(root)[0], 2)


if __name__ == "__main__":
    unittest.main()
