#!/usr/bin/env python3
"""Checks that the function reference (docs/functions.md) and the public header agree.

Every function the header declares with OSCNET_CALL must have a row in one of the page's tables
headed "| Function | Arguments | Result |", and every name in such a row must be declared. A row
gives the declaration's parameters exactly, as `int a, const double* b` (spaces aside), or
"none" for (void), and its result cell starts with the return type in backquotes, or "none" for
void. A row may name several functions of one signature: `oscnet_input_size`, `oscnet_output_size`.

Usage: scripts/check-function-reference.py [HEADER PAGE]
       (default: include/oscnet.h docs/functions.md, relative to the repository)
Exits 0 when they agree, 1 with a line per disagreement otherwise.
"""

import pathlib
import re
import sys

TABLE_HEADER = re.compile(r"^\|\s*Function\s*\|\s*Arguments\s*\|\s*Result\s*\|\s*$")
NAMES_CELL = re.compile(r"^`[A-Za-z_]\w*`(\s*,\s*`[A-Za-z_]\w*`)*$")
DECLARATION = re.compile(
    r"OSCNET_API\s+(?P<result>[^;()]*?)\s*OSCNET_CALL\s+(?P<name>[A-Za-z_]\w*)\s*"
    r"\((?P<parameters>[^()]*)\)\s*;"
)


def spaced(text):
    """Text with runs of white space as one space, and none before '*' or ','."""
    text = re.sub(r"\s+", " ", text.strip())
    return re.sub(r"\s+([*,])", r"\1", text)


def compact(text):
    """Text for comparing declarations: no white space around '*' or ','."""
    return re.sub(r"\s*([*,])\s*", r"\1", spaced(text))


def declarations(header_text):
    """{name: (result, parameters)} of the functions the header declares, comments left out."""
    code = re.sub(r"/\*.*?\*/", " ", header_text, flags=re.S)
    found = {}
    for match in DECLARATION.finditer(code):
        parameters = spaced(match["parameters"])
        found[match["name"]] = (spaced(match["result"]), "none" if parameters == "void" else parameters)
    return found


def rows(page_text):
    """(line number, names, arguments cell, result cell) of every function table row."""
    in_table = False
    for number, line in enumerate(page_text.splitlines(), 1):
        if TABLE_HEADER.match(line):
            in_table = True
            continue
        if not line.startswith("|"):
            in_table = False
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not in_table or set(line) <= set("|-: "):
            continue
        if len(cells) != 3 or not NAMES_CELL.match(cells[0]):
            yield number, [], cells[1] if len(cells) > 1 else "", ""
            continue
        yield number, re.findall(r"`(\w+)`", cells[0]), cells[1], cells[2]


def disagreements(header_text, page_text, page="the page"):
    declared = declarations(header_text)
    if not declared:
        return ["no function declarations found in the header"]
    problems, listed = [], {}
    for number, names, arguments, result in rows(page_text):
        where = f"{page}:{number}"
        if not names:
            problems.append(f"{where}: a row of a function table that names no function")
            continue
        for name in names:
            if name in listed:
                problems.append(f"{where}: {name} is listed again (first at line {listed[name]})")
            listed.setdefault(name, number)
            if name not in declared:
                problems.append(f"{where}: {name} is not declared in the header")
                continue
            want_result, want_parameters = declared[name]
            shown = arguments.strip("`") if arguments.startswith("`") else arguments
            if compact(shown) != compact(want_parameters):
                problems.append(
                    f"{where}: {name} takes ({want_parameters}) in the header, the page says "
                    f"({arguments})"
                )
            wanted = "none" if want_result == "void" else f"`{want_result}`"
            if not result.startswith(wanted):
                problems.append(
                    f"{where}: {name} returns {want_result} in the header; its result should "
                    f"begin with {wanted}, not '{result}'"
                )
    for name in sorted(set(declared) - set(listed)):
        problems.append(f"{page}: {name}, declared in the header, has no row")
    return problems


def main(arguments):
    root = pathlib.Path(__file__).resolve().parent.parent
    if len(arguments) not in (0, 2):
        print(__doc__, file=sys.stderr)
        return 2
    header, page = arguments or [root / "include/oscnet.h", root / "docs/functions.md"]
    problems = disagreements(
        pathlib.Path(header).read_text(), pathlib.Path(page).read_text(), str(page)
    )
    for problem in problems:
        print(f"check-function-reference: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"check-function-reference: {page} lists exactly the functions {header} declares")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
