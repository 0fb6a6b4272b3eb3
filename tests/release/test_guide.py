"""The user's guide lists exactly the status texts of the import window, in both languages:
each text of the table in src/import/status_texts.h has its row in the English part (A6) and
in the German part (B6) of docs/guide/README.txt.in, and neither part lists a text the table
does not hold.

A row is a line of two spaces and the text in double quotes as the window shows it, followed
by its explanation indented further. A text that the window shows with a number or an address
after or between table texts (a prefix and a suffix of the table) is written with a
placeholder in angle brackets: "Exercises: <n>", "Download limit reached: <n> session(s) stay
at the service." Each piece between placeholders must be a text of the table. A printf-style
field in a table text (%d, %s, %ls ...) is such a placeholder too: "Waiting %d s" is listed as
"Waiting <n> s".
"""

import os
import re
import unittest
from pathlib import Path

ROOT = Path(os.environ.get("BRENVIK_ROOT", Path(__file__).resolve().parents[2]))
TABLE = ROOT / "src" / "import" / "status_texts.h"
GUIDE = ROOT / "docs" / "guide" / "README.txt.in"
PARTS = {"English": "A6.", "German": "B6."}

ENTRY = re.compile(r'X\(\s*(k\w+)\s*,\s*((?:u8?"(?:[^"\\]|\\.)*"\s*)+)\)')
LITERAL = re.compile(r'u8?"((?:[^"\\]|\\.)*)"')
ROW = re.compile(r'^  "(.+)"\s*$')
PLACEHOLDER = re.compile(r"<[^<>]+>")
PRINTF = re.compile(r"%[-+ #0-9.]*(?:hh|h|ll|l|z)?[dioupxXsScfgeE]")


def unescape(text):
    simple = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "'": "'", "\\": "\\", "?": "?"}

    def one(m):
        s = m.group(1)
        if s[0] in "uU":
            return chr(int(s[1:], 16))
        if s[0] == "x":
            return chr(int(s[1:], 16))
        return simple.get(s, s)

    return re.sub(r"\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|x[0-9a-fA-F]+|.)", one, text)


def status_table():
    """{piece: name} of every status text in the table (literals joined as the compiler does),
    cut at printf-style fields."""
    source = TABLE.read_text(encoding="utf-8")
    table = {}
    for name, literals in ENTRY.findall(source):
        text = "".join(unescape(s) for s in LITERAL.findall(literals))
        for piece in PRINTF.split(text):
            if piece:
                table[piece] = name
    return table


def guide_rows(heading):
    """The rows of one part: [(line number, text as written, explanation)]."""
    lines = GUIDE.read_text(encoding="utf-8").splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith(heading + " ")), None)
    if start is None:
        raise AssertionError("%s: no section starting with %r" % (GUIDE, heading))
    rows = []
    for i in range(start + 1, len(lines)):
        line = lines[i]
        if rows and line and not line.startswith(" "):
            break  # the first unindented line after the rows ends the list
        m = ROW.match(line)
        if m:
            explanation = lines[i + 1].strip() if i + 1 < len(lines) and lines[i + 1].startswith("      ") else ""
            rows.append((i + 1, m.group(1), explanation))
    return rows


def pieces(row_text):
    return [p for p in PLACEHOLDER.split(row_text) if p]


class GuideListsTheStatusTexts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = status_table()

    def test_the_table_is_read(self):
        # Guards the parser: the table has grown beyond its first 30 texts, never shrunk to none.
        self.assertGreaterEqual(len(self.table), 30, "status_texts.h: too few texts parsed from %s" % TABLE)
        self.assertIn("Transaction comitted", self.table)

    def check_part(self, language):
        rows = guide_rows(PARTS[language])
        self.assertTrue(rows, "%s part of %s has no status rows" % (language, GUIDE))
        listed, rows_seen = {}, {}
        for line, text, explanation in rows:
            with self.subTest(language=language, row=text):
                if not explanation:
                    self.fail('%s:%d: the row "%s" has no explanation under it' % (GUIDE, line, text))
                if text in rows_seen:
                    self.fail('%s:%d: the row "%s" is there twice in the %s part (first at line %d)'
                              % (GUIDE, line, text, language, rows_seen[text]))
                rows_seen[text] = line
                for piece in pieces(text):
                    listed.setdefault(piece, line)
                    if piece not in self.table:
                        self.fail('%s:%d: the %s part lists "%s", which is not a text of %s'
                                  % (GUIDE, line, language, piece, TABLE.relative_to(ROOT)))
        for text, name in sorted(self.table.items(), key=lambda item: item[1]):
            with self.subTest(language=language, text=text):
                if text not in listed:
                    self.fail('status text "%s" (%s in %s) is missing from the %s part (%s) of %s: add a row'
                              % (text, name, TABLE.relative_to(ROOT), language, PARTS[language],
                                 GUIDE.relative_to(ROOT)))

    def test_english_part(self):
        self.check_part("English")

    def test_german_part(self):
        self.check_part("German")

    def test_both_parts_list_the_texts_in_the_same_order(self):
        english = [text for _, text, _ in guide_rows(PARTS["English"])]
        german = [text for _, text, _ in guide_rows(PARTS["German"])]
        self.assertEqual(english, german, "the rows of A6 and B6 should match one for one")


if __name__ == "__main__":
    unittest.main()
