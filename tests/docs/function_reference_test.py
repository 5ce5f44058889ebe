"""scripts/check-function-reference.py against the real header and page, and against copies of
them with one kind of drift each, which it must report."""

import importlib.util
import pathlib
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
_spec = importlib.util.spec_from_file_location(
    "check_function_reference", ROOT / "scripts" / "check-function-reference.py"
)
checker = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(checker)

HEADER = (ROOT / "include" / "oscnet.h").read_text()
PAGE = (ROOT / "docs" / "functions.md").read_text()


def changed(text, old, new):
    assert text.count(old) == 1, f"expected one {old!r}"
    return text.replace(old, new)


class FunctionReference(unittest.TestCase):
    def assertReports(self, header, page, *fragments):
        problems = "\n".join(checker.disagreements(header, page))
        for fragment in fragments:
            self.assertIn(fragment, problems)

    def test_the_page_lists_exactly_what_the_header_declares(self):
        self.assertEqual(checker.disagreements(HEADER, PAGE), [])
        declared = checker.declarations(HEADER)
        # The same list the linker's version script is made from (cmake/exported_names.cmake).
        self.assertIn("oscnet_predict_rows", declared)
        self.assertIn("Predict", declared)
        self.assertNotIn("oscnet_progress", declared)  # a callback type, not a function
        self.assertEqual(declared["release_net"], ("void", "none"))
        self.assertEqual(declared["oscnet_load"], ("oscnet_network*", "const char* path, unsigned int seed"))

    def test_a_function_missing_from_the_page_is_reported(self):
        row = next(line for line in PAGE.splitlines() if line.startswith("| `oscnet_save_buffer`"))
        self.assertReports(HEADER, changed(PAGE, row + "\n", ""), "oscnet_save_buffer, declared")

    def test_a_function_missing_from_the_header_is_reported(self):
        header = changed(
            HEADER,
            "OSCNET_API int OSCNET_CALL oscnet_last_status(void);",
            "",
        )
        self.assertReports(header, PAGE, "oscnet_last_status is not declared")

    def test_other_arguments_are_reported(self):
        page = changed(PAGE, "`const char* path, unsigned int seed`", "`const char* path, int seed`")
        self.assertReports(HEADER, page, "oscnet_load takes (const char* path, unsigned int seed)")

    def test_another_result_type_is_reported(self):
        page = changed(PAGE, "| `double`: the loss before the last step, or not-a-number |",
                       "| `float`: the loss before the last step, or not-a-number |")
        self.assertReports(HEADER, page, "oscnet_train returns double")

    def test_a_row_listed_twice_or_naming_nothing_is_reported(self):
        row = next(line for line in PAGE.splitlines() if line.startswith("| `myAdd`"))
        self.assertReports(HEADER, changed(PAGE, row, row + "\n" + row), "myAdd is listed again")
        self.assertReports(HEADER, changed(PAGE, row, "| myAdd | x | y |"), "names no function")

    def test_spacing_does_not_matter(self):
        page = changed(PAGE, "`const char* path, unsigned int seed`", "`const char  *path,unsigned int seed`")
        self.assertEqual(checker.disagreements(HEADER, page), [])


if __name__ == "__main__":
    unittest.main()
