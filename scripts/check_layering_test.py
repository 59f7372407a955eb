#!/usr/bin/env python3
"""Tests of scripts/check-layering over the small trees in testdata/layering.

Each rule has a tree that breaks it and one that keeps it; the checker runs on
each tree as it runs on the repository, and what it reports is compared.
"""

import re
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECKER = HERE / "check-layering"
TREES = HERE / "testdata" / "layering"
# FILE:LINE: #include "WHAT": RULE (or <WHAT>), FILE:LINE: import "WHAT": RULE, or FOLDER: RULE
REPORT_LINE = re.compile(
    r'^(?P<where>[^:]+(?::\d+)?): (?:(?:#include|import) (?:"(?P<what>[^"]+)"|<(?P<angled>[^>]+)>): )?(?P<rule>.+)$'
)


def run(tree: str):
    done = subprocess.run([sys.executable, str(CHECKER), str(TREES / tree)], capture_output=True, text=True)
    *lines, summary = done.stdout.splitlines() or [""]
    return done.returncode, lines, summary


def reported(lines):
    """(file:line, included or imported) of each violation line."""
    found = set()
    for line in lines:
        match = REPORT_LINE.match(line)
        assert match, f"not a violation line: {line!r}"
        found.add((match["where"], match["what"] or match["angled"]))
    return found


# Tree that breaks a rule -> the violations it must report, and no other.
BREAKING = {
    "text_breaks": {("src/text/hex.h:5", "core/json.h")},
    # A production file gets no test support; a test gets nothing beyond it.
    "platform_breaks": {
        ("src/platform/env.cpp:3", "core/text.h"),
        ("src/platform/env.cpp:4", "testing/temp_dir.h"),
        ("src/platform/env_test.cpp:3", "portal/signing.h"),
    },
    "core_breaks": {("src/core/audit_log.cpp:4", "portal/signing.h")},
    "testing_breaks": {("src/testing/fake_portal.h:4", "portal/test_portal.h")},
    "subsystems_breaks": {
        ("src/config/app_config.cpp:2", "app/setup.h"),
        ("src/posture/usb_monitor.cpp:2", "desktop/tray_menu.h"),
        ("src/posture/usb_monitor.cpp:3", "wazuh/watchdog.h"),
        ("src/wazuh/watchdog.cpp:2", "shell/host.h"),
        ("src/portal/hourly_task_test.cpp:2", "app/run.h"),
        # The portal stands below the Wazuh module, which uses it for the download.
        ("src/portal/posture_sync.cpp:2", "wazuh/service_control.h"),
    },
    "shell_breaks": {
        ("src/shell/app_builder.h:3", "app/desktop_ports.h"),
        ("src/shell/app_builder.h:4", "desktop/tray_menu.h"),
    },
    "desktop_breaks": {
        ("src/desktop/command_table.h:3", "app/boot_safe.h"),
        ("src/desktop/autostart_test.cpp:3", "app/boot_safe.h"),
    },
    # Outside src/app nothing includes app/, and a native folder without a rule
    # is reported once, whatever it includes.
    "app_breaks": {
        ("bench/portal_get/portal_get_bench.cpp:1", "app/run.h"),
        ("fuzz/command_args_fuzz.cpp:1", "app/entry.h"),
        ("tools/probe/probe.cpp:1", "app/setup.h"),
        ("src/widgets", None),
    },
    # Named, type-only, over several lines, dynamic, and a package built on React.
    "react_breaks": {
        ("web/src/portal/syncLoop.ts:1", "react"),
        ("web/src/native/hostBridge.ts:1", "react-dom/client"),
        ("web/src/i18n/translate.ts:4", "lucide-react"),
        ("web/src/i18n/translate.ts:7", "react"),
    },
    # Every include form: angled, relative to the including file (from a
    # subfolder, through src/ from bench/, with ./ first), a step back inside the
    # name, odd spacing and none at all.
    "include_forms_breaks": {
        ("src/portal/posture_sync.cpp:2", "wazuh/service_control.h"),
        ("src/portal/posture_sync.cpp:3", "../wazuh/watchdog.h"),
        ("src/portal/posture_sync.cpp:4", "app/run.h"),
        ("src/portal/posture_sync.cpp:5", "./../shell/host.h"),
        ("src/portal/posture_sync.cpp:6", "portal/../desktop/tray_menu.h"),
        ("src/portal/posture_sync.cpp:7", "wazuh/enrolment_block.h"),
        ("src/portal/details/payload.cpp:2", "../../wazuh/watchdog.h"),
        ("src/text/hex.h:2", "core/json.h"),
        ("bench/portal_get/portal_get_bench.cpp:1", "../../src/app/run.h"),
    },
    # Resolved paths: through ../../screens, from a subfolder, a side-effect
    # import, a re-export, a test, and a screen whose name is a prefix of another's.
    "screens_breaks": {
        ("web/src/screens/summary/itSummary.ts:5", "../../screens/dashboard/summaryFigures"),
        ("web/src/screens/summary/itSummary.ts:6", "../handbook/actionButton"),
        ("web/src/screens/summary/details/PortalDetails.tsx:1", "../../dashboard/cards.css"),
        ("web/src/screens/summary/itSummary.test.ts:1", "../dashboard/testFigures"),
        ("web/src/screens/sum/total.ts:1", "../summary/itSummary"),
    },
}

KEEPING = (
    "text_keeps",
    "platform_keeps",
    "core_keeps",
    "testing_keeps",
    "subsystems_keeps",
    "shell_keeps",
    "desktop_keeps",
    "app_keeps",
    "react_keeps",
    "screens_keeps",
    # A name beside the file, a step back to an allowed folder, angled project
    # and library headers, a commented-out include, and a quoted name that the
    # compiler finds in the file's own subfolder before src/.
    "include_forms_keeps",
)


class LayeringCheckTest(unittest.TestCase):
    def test_each_broken_rule_is_reported_where_it_is_broken(self):
        for tree, expected in BREAKING.items():
            with self.subTest(tree=tree):
                code, lines, summary = run(tree)
                self.assertEqual(code, 1, summary)
                self.assertEqual(reported(lines), expected)
                self.assertEqual(summary, f"[layering] {len(expected)} violations in "
                                 f"{len({w.split(':')[0] for w, _ in expected})} files")

    def test_a_tree_that_keeps_each_rule_passes(self):
        for tree in KEEPING:
            with self.subTest(tree=tree):
                code, lines, summary = run(tree)
                self.assertEqual((code, lines, summary), (0, [], "[layering] 0 violations in 0 files"))

    def test_each_report_names_the_rule_broken(self):
        _, platform, _ = run("platform_breaks")
        _, app, _ = run("app_breaks")
        _, react, _ = run("react_breaks")
        _, screens, _ = run("screens_breaks")
        _, forms, _ = run("include_forms_breaks")
        lines = set(platform + app + react + screens + forms)
        for line in (
            'src/platform/env.cpp:3: #include "core/text.h": src/platform may include only platform/, text/',
            'src/platform/env_test.cpp:3: #include "portal/signing.h": '
            "src/platform may include only platform/, text/ (its tests also testing/)",
            'bench/portal_get/portal_get_bench.cpp:1: #include "app/run.h": bench may include anything but app/',
            'src/portal/posture_sync.cpp:2: #include <wazuh/service_control.h>: '
            "src/portal may include anything but app/, desktop/, shell/, wazuh/",
            "src/widgets: a folder without a layering rule",
            'web/src/native/hostBridge.ts:1: import "react-dom/client": web/src/native may import no React package',
            'web/src/screens/summary/details/PortalDetails.tsx:1: import "../../dashboard/cards.css": '
            "web/src/screens/summary may import nothing from another screen (web/src/screens/dashboard)",
            'web/src/screens/sum/total.ts:1: import "../summary/itSummary": '
            "web/src/screens/sum may import nothing from another screen (web/src/screens/summary)",
        ):
            self.assertIn(line, lines)

    def test_a_missing_root_cannot_run(self):
        code, _, _ = run("no_such_tree")
        self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
