#!/usr/bin/env python3
"""scripts/check-wiring and scripts/check-folders, each on small trees that hold one fault apiece.

Each tree is a fresh git repository, since both checks read the files git tracks.
Usage: project_checks_test.py [SCRIPTS_DIR]
"""
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPTS = Path(sys.argv.pop(1) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)


def run_check(name: str, files: dict[str, str]) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        for path, text in files.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(textwrap.dedent(text))
        subprocess.run(["git", "init", "-q", str(root)], check=True)
        subprocess.run(["git", "-C", str(root), "add", "."], check=True)
        return subprocess.run([sys.executable, str(SCRIPTS / name), str(root)], capture_output=True, text=True)


VIEW = """\
    #pragma once
    #include <functional>
    class SaveButton {
    public:
        void setLabel(const char* label);
        std::function<void()> onSave;
        std::function<void()> onCancel = nullptr;
    };
"""
WIRED_PROGRAM = """\
    #include "Tinyquarter/Save/SaveButton.hpp"
    void compose(SaveButton& button) {
        button.setLabel("Save");
        button.onSave = [] {};
        button.onCancel = [] {};
    }
"""


class CheckWiring(unittest.TestCase):
    def wiring(self, **changes: str) -> subprocess.CompletedProcess:
        files = {"Tinyquarter/Save/SaveButton.hpp": VIEW, "Tinyquarter/Shell/Compose.cpp": WIRED_PROGRAM,
                 "Tinyquarter/tests/SaveButtonTests.cpp": "void test(SaveButton& b) { b.onSave = [] {}; }\n"}
        files.update({path.replace("__", "/").replace("_hpp", ".hpp").replace("_cpp", ".cpp"): text
                      for path, text in changes.items()})
        return run_check("check-wiring", files)

    def test_a_tree_whose_seams_the_program_uses_passes(self):
        result = self.wiring()
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_each_seam_only_tests_reach_is_named(self):
        cases = {
            "a setter only a test calls": (
                WIRED_PROGRAM.replace('button.setLabel("Save");', ""),
                "void test(SaveButton& b) { b.setLabel(\"x\"); }\n",
                "Tinyquarter/Save/SaveButton.hpp: only tests call setLabel"),
            "a callback field only a test sets": (
                WIRED_PROGRAM.replace("button.onSave = [] {};", ""),
                "void test(SaveButton& b) { b.onSave = [] {}; }\n",
                "Tinyquarter/Save/SaveButton.hpp: only tests set onSave"),
            "a callback field with a default that nothing sets": (
                WIRED_PROGRAM.replace("button.onCancel = [] {};", ""),
                "void test(SaveButton& b) { if (b.onCancel == nullptr) return; }\n",
                "Tinyquarter/Save/SaveButton.hpp: nothing sets onCancel"),
            "a view only tests use": (
                "void compose() {}\n",
                "#include \"Tinyquarter/Save/SaveButton.hpp\"\nSaveButton button;\n",
                "Tinyquarter/Save/SaveButton.hpp: only tests use the type SaveButton"),
        }
        for name, (program, test, finding) in cases.items():
            with self.subTest(name):
                result = self.wiring(Tinyquarter__Shell__Compose_cpp=program,
                                     Tinyquarter__tests__SaveButtonTests_cpp=test)
                self.assertEqual(result.returncode, 1)
                self.assertIn(finding, result.stdout.splitlines())

    def test_a_seam_kept_for_tests_says_so_and_passes(self):
        view = VIEW.replace("std::function<void()> onSave;", "std::function<void()> onSave;  // for tests")
        result = self.wiring(Tinyquarter__Save__SaveButton_hpp=view,
                             Tinyquarter__Shell__Compose_cpp=WIRED_PROGRAM.replace("button.onSave = [] {};", ""))
        self.assertEqual((result.returncode, result.stdout), (0, ""))


def include(*paths: str) -> str:
    return "".join(f'#include "Tinyquarter/{path}"\n' for path in paths)


class CheckFolders(unittest.TestCase):
    def test_folders_that_use_each_other_one_way_pass(self):
        result = run_check("check-folders", {
            "Tinyquarter/Shell/AppShell.cpp": include("Office/Office.hpp", "Widgets/Button.hpp"),
            "Tinyquarter/Office/Office.hpp": include("Widgets/Button.hpp"),
            "Tinyquarter/Widgets/Button.hpp": "",
            "Tinyquarter/tests/OfficeTests.cpp": include("Shell/AppShell.hpp"),
        })
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_a_lower_folder_that_includes_the_shell_is_named(self):
        result = run_check("check-folders", {
            "Tinyquarter/Shell/AppShell.hpp": "",
            "Tinyquarter/Office/Office.cpp": include("Shell/AppShell.hpp"),
        })
        self.assertEqual(result.returncode, 1)
        self.assertIn("Tinyquarter/Office/Office.cpp: includes Tinyquarter/Shell/AppShell.hpp; only the shell's "
                      "composition may", result.stdout)

    def test_a_loop_is_named_once_with_the_includes_that_make_it(self):
        cases = {
            "two folders": {
                "Tinyquarter/Office/Office.cpp": include("Pane/Pane.hpp"),
                "Tinyquarter/Pane/Pane.cpp": include("Office/Office.hpp"),
            },
            "two top folders through their sub-folders": {
                "Tinyquarter/Settings/General/Page.cpp": include("Island/Panel.hpp"),
                "Tinyquarter/Island/Panel.cpp": include("Settings/Store/Store.hpp"),
                "Tinyquarter/Settings/Store/Store.hpp": "",
            },
        }
        for name, files in cases.items():
            with self.subTest(name):
                result = run_check("check-folders", files)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout.count("these folders use each other"), 1, result.stdout)
                for path, text in files.items():
                    for included in text.splitlines():
                        self.assertIn(path + " includes " + included.split('"')[1], result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
