"""The user's guide lists exactly the status texts of the import window, in both languages:
each status text of the table in src/common/status_table.h (its S rows) has its row in the
English part (A6) in its English form and in the German part (B6) in its German form, and
neither part lists a text the table does not hold; both parts list them in the same order.

A row is a line of two spaces and the text in double quotes as the window shows it, followed
by its explanation indented further. A text that the window shows with a number or an address
in it (a "%1" of the table) is written with a placeholder in angle brackets:
"Exercises: <n>", "Download limit reached: <n> session(s) stay at the service."
"""

import os
import re
import unittest
from pathlib import Path

ROOT = Path(os.environ.get("BRENVIK_ROOT", Path(__file__).resolve().parents[2]))
TABLE = ROOT / "src" / "common" / "status_table.h"
GUIDE = ROOT / "docs" / "guide" / "README.txt.in"
PARTS = {"English": "A6.", "German": "B6."}
COLUMN = {"English": 0, "German": 1}

LITERALS = r'((?:u8?"(?:[^"\\]|\\.)*"\s*)+)'
ENTRY = re.compile(r"\bS\(\s*(k\w+)\s*,\s*" + LITERALS + r",\s*" + LITERALS + r"\)")
LITERAL = re.compile(r'u8?"((?:[^"\\]|\\.)*)"')
ROW = re.compile(r'^  "(.+)"\s*$')
ARGUMENT = re.compile(r"%[1-9]")
PLACEHOLDER = "<[^<>]+>"


def unescape(text):
    simple = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "'": "'", "\\": "\\", "?": "?"}

    def one(m):
        s = m.group(1)
        if s[0] in "uU" or s[0] == "x":
            return chr(int(s[1:], 16))
        return simple.get(s, s)

    return re.sub(r"\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|x[0-9a-fA-F]+|.)", one, text)


def joined(literals):
    return "".join(unescape(s) for s in LITERAL.findall(literals))


def status_table():
    """[(name, English text, German text)] of the window's statuses, in the table's order."""
    source = TABLE.read_text(encoding="utf-8").replace("\\\n", " ")
    return [(name, joined(en), joined(de)) for name, en, de in ENTRY.findall(source)]


def row_pattern(text):
    """The guide's form of a table text: each %1 is a placeholder in angle brackets."""
    return re.compile("".join(PLACEHOLDER if ARGUMENT.fullmatch(p) else re.escape(p)
                              for p in re.split("(%[1-9])", text) if p))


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


class GuideListsTheStatusTexts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A text with no words of its own (the address line) has no row.
        cls.table = [entry for entry in status_table() if ARGUMENT.sub("", entry[1]).strip()]

    def test_the_table_is_read(self):
        # Guards the parser: the table has grown beyond its first 30 texts, never shrunk to none.
        self.assertGreaterEqual(len(self.table), 30, "too few status texts parsed from %s" % TABLE)
        names = {name: (en, de) for name, en, de in self.table}
        self.assertEqual(names["kCommitted"], ("Transaction comitted", "Transaktion abgeschlossen"))
        self.assertEqual(names["kExercises"], ("Exercises: %1", "Einheiten: %1"))

    def listed(self, language):
        """The table names of the part's rows, in order; fails on a row that is no table text."""
        rows = guide_rows(PARTS[language])
        self.assertTrue(rows, "%s part of %s has no status rows" % (language, GUIDE))
        patterns = [(name, row_pattern(texts[COLUMN[language]])) for name, *texts in self.table]
        names, seen = [], {}
        for line, text, explanation in rows:
            with self.subTest(language=language, row=text):
                if not explanation:
                    self.fail('%s:%d: the row "%s" has no explanation under it' % (GUIDE, line, text))
                if text in seen:
                    self.fail('%s:%d: the row "%s" is there twice in the %s part (first at line %d)'
                              % (GUIDE, line, text, language, seen[text]))
                seen[text] = line
                match = [name for name, pattern in patterns if pattern.fullmatch(text)]
                if not match:
                    self.fail('%s:%d: the %s part lists "%s", which is not a %s text of %s'
                              % (GUIDE, line, language, text, language, TABLE.relative_to(ROOT)))
                names.extend(match[:1])
        return names

    def check_part(self, language):
        names = self.listed(language)
        for name, *texts in self.table:
            with self.subTest(language=language, text=name):
                if name not in names:
                    self.fail('status text "%s" (%s in %s) is missing from the %s part (%s) of %s: add a row'
                              % (texts[COLUMN[language]], name, TABLE.relative_to(ROOT), language,
                                 PARTS[language], GUIDE.relative_to(ROOT)))

    def test_english_part(self):
        self.check_part("English")

    def test_german_part(self):
        self.check_part("German")

    def test_both_parts_list_the_texts_in_the_same_order(self):
        self.assertEqual(self.listed("English"), self.listed("German"),
                         "the rows of A6 and B6 should match one for one")


if __name__ == "__main__":
    unittest.main()
