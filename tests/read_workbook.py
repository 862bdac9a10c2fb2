#!/usr/bin/python3
"""Reads a workbook the program saved, as two other programs see it, for
tst_resultsworkbook.

    read_workbook.py openpyxl FILE      the sheets, and the first sheet's cells
                                        with their types, number formats,
                                        column widths and frozen rows
    read_workbook.py libreoffice FILE   the first sheet as LibreOffice Calc
                                        shows it (soffice --convert-to csv)

The answer, on standard output, is JSON.
"""

import csv
import json
import os
import subprocess
import sys
import tempfile

# Comma-separated, quoted with ", UTF-8, each cell as shown.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"


def with_openpyxl(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = []
    for row in sheet.iter_rows():
        rows.append([None if c.value is None else
                     {"value": str(c.value), "type": c.data_type, "format": c.number_format}
                     for c in row])
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items()}
    return {"sheets": book.sheetnames, "rows": rows, "widths": widths,
            "frozen": sheet.freeze_panes}


def with_libreoffice(path):
    with tempfile.TemporaryDirectory() as work:
        # A profile of its own: two test runs at once must not share one.
        profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
        result = subprocess.run(["soffice", profile, "--headless", "--convert-to", CSV_FILTER,
                                 "--outdir", work, path],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
        out = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".csv")
        if result.returncode != 0 or not os.path.exists(out):
            sys.exit("soffice did not convert %s: %s" % (path, result.stdout.decode(errors="replace")))
        with open(out, encoding="utf-8", newline="") as f:
            return {"rows": list(csv.reader(f))}


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("openpyxl", "libreoffice"):
        sys.exit(__doc__)
    reader = with_openpyxl if sys.argv[1] == "openpyxl" else with_libreoffice
    json.dump(reader(sys.argv[2]), sys.stdout, ensure_ascii=False)
