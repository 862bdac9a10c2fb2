#!/usr/bin/python3
"""Shows cells as LibreOffice's own formatter shows them, for tst_numberformat.

    numfmt_oracle.py CELLS.json FOLDER   each cell as LibreOffice shows it
    numfmt_oracle.py --saved FOLDER      the number cells of a list LibreOffice
                                         saved as a workbook, with their formats

CELLS.json is a list of {"code": custom code or "id": built-in id, "value":
number or text, "date1904": bool, "locale": "en_US" or "zh_CN"}. The cells
are written into workbooks (one per date system and locale), which
`soffice --headless --convert-to csv` turns into each cell's text as shown.
The answer, on standard output, is a JSON list of those texts in the order
of the cells.

The workbooks are written part by part, so each cell's style names exactly
the built-in id or the custom code asked for.
"""

import csv
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile
from xml.sax.saxutils import escape, quoteattr

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PACKAGE = "http://schemas.openxmlformats.org/package/2006/relationships"
SHEET_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml"

# Tab-separated, quoted with ", UTF-8, each cell as shown.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,true"


def write_workbook(path, cells, date1904):
    codes = {}
    styles = ['<xf numFmtId="0"/>']
    rows = []
    # Custom codes take ids from 164 up, as Excel gives them, past the ids
    # the cells ask for as built-in ones.
    asked = {cell.get("id") for cell in cells}
    free = (i for i in range(164, 100000) if i not in asked)
    for number, cell in enumerate(cells, 1):
        if "code" in cell:
            if cell["code"] not in codes:
                codes[cell["code"]] = next(free)
            ident = codes[cell["code"]]
        else:
            ident = cell["id"]
        styles.append('<xf numFmtId="%d" applyNumberFormat="1"/>' % ident)
        style = len(styles) - 1
        value = cell["value"]
        if isinstance(value, str):
            content = 't="inlineStr"><is><t xml:space="preserve">%s</t></is>' % escape(value)
        else:
            content = "><v>%r</v>" % value
        rows.append('<row r="%d"><c r="A%d" s="%d" %s</c></row>' % (number, number, style, content))
    formats = "".join('<numFmt numFmtId="%d" formatCode=%s/>' % (ident, quoteattr(code))
                      for code, ident in codes.items())
    parts = {
        "[Content_Types].xml":
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            f'<Override PartName="/xl/workbook.xml" ContentType="{SHEET_TYPE}.sheet.main+xml"/>'
            f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{SHEET_TYPE}.worksheet+xml"/>'
            f'<Override PartName="/xl/styles.xml" ContentType="{SHEET_TYPE}.styles+xml"/></Types>',
        "_rels/.rels":
            f'<Relationships xmlns="{PACKAGE}"><Relationship Id="rId1" '
            f'Type="{RELATIONSHIPS}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/_rels/workbook.xml.rels":
            f'<Relationships xmlns="{PACKAGE}">'
            f'<Relationship Id="rId1" Type="{RELATIONSHIPS}/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{RELATIONSHIPS}/styles" Target="styles.xml"/></Relationships>',
        "xl/workbook.xml":
            f'<workbook xmlns="{MAIN}" xmlns:r="{RELATIONSHIPS}">'
            + ('<workbookPr date1904="1"/>' if date1904 else "")
            + '<sheets><sheet name="cells" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/styles.xml":
            f'<styleSheet xmlns="{MAIN}"><numFmts count="{len(codes)}">{formats}</numFmts>'
            '<fonts count="1"><font/></fonts><fills count="1"><fill/></fills>'
            '<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>'
            f'<cellXfs count="{len(styles)}">{"".join(styles)}</cellXfs></styleSheet>',
        "xl/worksheets/sheet1.xml":
            f'<worksheet xmlns="{MAIN}"><sheetData>{"".join(rows)}</sheetData></worksheet>',
    }
    with zipfile.ZipFile(path, "w") as book:
        for name, data in parts.items():
            book.writestr(name, data)


def convert(folder, files, target, locale):
    """Converts `files` in `folder` with soffice, in `locale`, on a profile
    of its own so no other LibreOffice running on the machine is disturbed."""
    profile = "file://" + os.path.join(os.path.abspath(folder), "profile-" + locale)
    env = dict(os.environ, LC_ALL=locale + ".UTF-8", LANG=locale + ".UTF-8")
    result = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                             "--convert-to", target, "--outdir", folder] + files,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
    for name in files:
        out = os.path.splitext(name)[0] + "." + target.split(":")[0]
        if result.returncode != 0 or not os.path.exists(out):
            sys.exit("soffice did not convert %s: %s" % (name, result.stdout.decode(errors="replace")))


def shown(cells_path, folder):
    with open(cells_path, encoding="utf-8") as f:
        cells = json.load(f)
    groups = {}
    for index, cell in enumerate(cells):
        groups.setdefault((cell["locale"], bool(cell["date1904"])), []).append(index)
    answers = [None] * len(cells)
    for locale in sorted({locale for locale, _ in groups}):
        books = {}
        for (group_locale, date1904), indexes in groups.items():
            if group_locale != locale:
                continue
            path = os.path.join(folder, "%s-%d.xlsx" % (locale, date1904))
            write_workbook(path, [cells[i] for i in indexes], date1904)
            books[path] = indexes
        convert(folder, list(books), CSV_FILTER, locale)
        for path, indexes in books.items():
            with open(os.path.splitext(path)[0] + ".csv", encoding="utf-8", newline="") as f:
                lines = list(csv.reader(f, delimiter="\t"))
            for row, index in enumerate(indexes):
                answers[index] = lines[row][0] if row < len(lines) and lines[row] else ""
    json.dump(answers, sys.stdout, ensure_ascii=False)


def saved(folder):
    """A participant list typed as CSV, saved by LibreOffice as a workbook."""
    source = os.path.join(folder, "participants.csv")
    with open(source, "w", encoding="utf-8") as f:
        f.write("1001,张三,1.5\n1002,李四,88\n")
    convert(folder, [source], "xlsx:Calc MS Excel 2007 XML", "en_US")
    with zipfile.ZipFile(os.path.join(folder, "participants.xlsx")) as book:
        styles = ET.fromstring(book.read("xl/styles.xml"))
        sheet = ET.fromstring(book.read("xl/worksheets/sheet1.xml"))
    ns = {"m": MAIN}
    codes = {int(f.get("numFmtId")): f.get("formatCode")
             for f in styles.findall("m:numFmts/m:numFmt", ns)}
    ids = [int(xf.get("numFmtId", "0")) for xf in styles.findall("m:cellXfs/m:xf", ns)]
    cells = []
    for c in sheet.iter("{%s}c" % MAIN):
        value = c.find("m:v", ns)
        if c.get("t", "n") != "n" or value is None:
            continue
        ident = ids[int(c.get("s", "0"))]
        cells.append({"id": ident, "code": codes.get(ident), "value": float(value.text)})
    json.dump(cells, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--saved":
        saved(sys.argv[2])
    elif len(sys.argv) == 3:
        shown(sys.argv[1], sys.argv[2])
    else:
        sys.exit(__doc__)
