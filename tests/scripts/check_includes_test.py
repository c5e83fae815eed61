#!/usr/bin/env python3
"""The include check over small trees: it must name each include that runs against the layering
and let every allowed one through, or the layering it guards holds by nothing."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check_includes.py")
# A small copy of the project's shape: kit and state both over text, app over both.
GRAPH = ["--layer", "text=", "--layer", "state=text", "--layer", "kit=text",
         "--layer", "app=state,kit", "--tests", "text=text", "--tests", "kit=kit",
         "--tests", "app=app", "--tests", "e2e=app"]
HEADERS = ["src/text/utf8.hpp", "src/state/event.hpp", "src/kit/grid.hpp", "src/app/app.hpp",
           "src/sys/fd.hpp", "tests/scratch_dir.hpp", "tests/app/app_support.hpp",
           "tests/kit/grid_support.hpp", "tests/e2e/run_binary.hpp"]


def run_check(files):
    """Runs the check over a tree of HEADERS and `files` (path -> text): (exit code, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in [(h, "") for h in HEADERS] + list(files.items()):
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root] + GRAPH, capture_output=True, text=True)
        return done.returncode, done.stderr


class IncludeCheckTest(unittest.TestCase):
    def test_names_each_upward_include_by_file_line_and_rule(self):
        cases = [
            # (file, its text, the fault's start, what the message must say)
            ("src/text/utf8.cpp", '#include <string>\n#include "app/app.hpp"\n',
             "src/text/utf8.cpp:2: includes app/app.hpp", "src/text may use only sys, text (not app)"),
            ("src/kit/grid.cpp", "#include <state/event.hpp>\n", "src/kit/grid.cpp:1: includes state/event.hpp",
             "(not state)"),
            ("src/kit/row.hpp", '  #  include "../state/event.hpp"\n', "src/kit/row.hpp:1:", "(not state)"),
            ("tests/kit/grid_test.cpp", '#include "app/app.hpp"\n', "tests/kit/grid_test.cpp:1:",
             "tests/kit may use only kit, sys, text (not app)"),
            ("tests/kit/grid_test.cpp", '#include "app/app_support.hpp"\n', "tests/kit/grid_test.cpp:1:",
             "(not tests/app)"),
            ("src/app/app.cpp", '#include "scratch_dir.hpp"\n', "src/app/app.cpp:1:", "src/ may not use tests/"),
        ]
        for path, text, where, rule in cases:
            with self.subTest(path=path, text=text):
                code, err = run_check({path: text})
                self.assertEqual(code, 1, err)
                self.assertIn(where, err)
                self.assertIn(rule, err)

    def test_lets_allowed_includes_through(self):
        code, err = run_check({
            "src/text/utf8.cpp": '#include "text/utf8.hpp"\n#include "sys/fd.hpp"\n#include <vector>\n',
            "src/app/app.cpp": '#include "state/event.hpp"\n#include "kit/grid.hpp"\n#include "text/utf8.hpp"\n',
            "src/kit/grid.cpp": '// #include "app/app.hpp" once, in a comment\n#include "grid.hpp"\n',
            "tests/kit/grid_test.cpp": '#include "grid_support.hpp"\n#include "scratch_dir.hpp"\n',
            "tests/app/app_test.cpp": '#include "kit/grid_support.hpp"\n#include "app/app_support.hpp"\n',
            "tests/e2e/run_test.cpp": '#include "e2e/run_binary.hpp"\n#include "app/app_support.hpp"\n',
        })
        self.assertEqual(code, 0, err)

    def test_counts_every_fault_not_only_the_first(self):
        code, err = run_check({
            "src/text/a.cpp": '#include "kit/grid.hpp"\n',
            "src/state/b.cpp": '#include "kit/grid.hpp"\n',
        })
        self.assertEqual(code, 1)
        self.assertIn("src/text/a.cpp:1:", err)
        self.assertIn("src/state/b.cpp:1:", err)


if __name__ == "__main__":
    unittest.main()
