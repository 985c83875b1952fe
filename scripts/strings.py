#!/usr/bin/env python3
"""Keeps resources/translations/strings.json in its one shape: members sorted,
one entry per line, four slots (Russian, Kazakh, English, Uzbek).

  scripts/strings.py                 re-sort and re-format the dictionary
  scripts/strings.py add FILE        merge entries from FILE (a JSON object of the
                                     same shape) into the dictionary; an entry
                                     that exists with other texts is reported
After a merge conflict in the dictionary, keep both sides' lines and run this
script: it re-sorts the entries and reports any key given twice."""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PATH = os.path.join(ROOT, "resources", "translations", "strings.json")


def load(path):
    with open(path, encoding="utf-8") as f:
        pairs = json.load(f, object_pairs_hook=lambda p: p)
    result = {}
    for key, value in pairs:
        if key in result and result[key] != value:
            sys.exit(f"{path}: {key!r} is given twice with different texts")
        result[key] = value
    return result


def save(entries):
    lines = ["{"]
    keys = sorted(entries)
    for i, key in enumerate(keys):
        comma = "," if i + 1 < len(keys) else ""
        lines.append("  " + json.dumps(key, ensure_ascii=False) + ": " +
                     json.dumps(entries[key], ensure_ascii=False) + comma)
    lines.append("}")
    with open(PATH, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    entries = load(PATH) if os.path.exists(PATH) else {}
    if len(sys.argv) == 3 and sys.argv[1] == "add":
        for key, value in load(sys.argv[2]).items():
            if key in entries and entries[key] != value:
                print(f"replacing {key!r}: {entries[key]} -> {value}")
            entries[key] = value
    elif len(sys.argv) != 1:
        sys.exit(__doc__)
    for key, value in entries.items():
        if not (isinstance(value, list) and len(value) == 4 and all(isinstance(v, str) for v in value)):
            sys.exit(f"{key!r}: an entry must be four texts")
    save(entries)


if __name__ == "__main__":
    main()
