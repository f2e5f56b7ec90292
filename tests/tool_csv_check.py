#!/usr/bin/env python3
"""The tool's CSV, read back by Python's csv module, holds exactly the rows and numbers of
its JSON, read by Python's json module.

    tool_csv_check.py TESSAL
"""
import csv
import io
import json
import subprocess
import sys

QUERIES = [
    ["options", "510050.SH", "--date", "2024-03-15"],
    ["options", "000852.SH", "--date", "2024-03-15", "--start", "2023-12-29"],
    ["bonds", "--date", "2024-03-15"],
    ["bond-history", "600000.SH", "--date", "2024-03-15"],
    ["closes", "600000.SH", "--from", "2023-01-01", "--to", "2024-03-15"],
    ["closes-on", "600000.SH", "2024-02-10", "2024-03-15"],
    ["cwd"],
]


def run(tool, args):
    done = subprocess.run([tool] + args, capture_output=True, check=True)
    return done.stdout.decode("utf-8")


def main():
    tool = sys.argv[1]
    for query in QUERIES:
        name = " ".join(query)
        rows = list(csv.DictReader(io.StringIO(run(tool, ["--format", "csv"] + query), newline="")))
        document = json.loads(run(tool, ["--format", "json"] + query))
        expected = document["rows"]
        if len(rows) != len(expected) or not rows:
            sys.exit(f"{name}: {len(rows)} CSV rows, {len(expected)} JSON rows")
        for number, (row, wanted) in enumerate(zip(rows, expected)):
            if list(row) != list(wanted):
                sys.exit(f"{name}: columns {list(row)} against {list(wanted)}")
            for key, value in wanted.items():
                if value is None:
                    same = row[key] == ""
                elif isinstance(value, str):
                    same = row[key] == value
                else:
                    same = float(row[key]) == value
                if not same:
                    sys.exit(f"{name}: row {number} {key}: CSV {row[key]!r}, JSON {value!r}")
        print(f"{name}: {len(rows)} rows read back")


if __name__ == "__main__":
    main()
