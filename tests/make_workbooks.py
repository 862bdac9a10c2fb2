#!/usr/bin/python3
"""Writes the Excel workbooks the import is tested and measured with.

    make_workbooks.py FOLDER             the test workbooks, good and hostile
    make_workbooks.py --million FILE     a sheet of a million participants

The workbooks are written by openpyxl, as an HR system's export would be.
What openpyxl cannot write (rich text runs, phonetic guides) is put into the
parts afterwards, and the hostile files are made from good ones. Some are
saved by LibreOffice Calc, as a user of it would save them.
"""

import datetime
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

import openpyxl


def rewrite(path, change):
    """Rewrites the zip at `path`, each part's bytes passed through
    change(name, data), which returns (name, data)."""
    with zipfile.ZipFile(path) as old:
        parts = [(info.filename, old.read(info.filename)) for info in old.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
        for name, data in parts:
            name, data = change(name, data)
            new.writestr(name, data)


def cells(path):
    """Every kind of cell on the first sheet, in shared strings; a second
    sheet whose part is named as the first's would be."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "名单"
    sheet.append(["张三", 13800138000, "0012345"])
    sheet.append([None, None, None])
    sheet.append([None, "李四", None, 1.5])
    sheet.append([datetime.date(2024, 3, 5), datetime.datetime(2024, 3, 5, 9, 30, 15)])
    sheet.append([0.1 + 0.2, 1e20, 123456789012345, -42, 13800138000.0])
    sheet.append([True, False, "张三"])
    sheet.append(["第一行\n第二行"])
    sheet.append(["RICH"])
    sheet["A10"] = "十行"
    sheet["C10"] = 7
    other = book.create_sheet("其他")
    other.append(["不是第一张表"])
    book.save(path)

    # openpyxl writes every string inline; Excel writes them once, in the
    # shared strings, and the cells refer to them by number.
    shared = []

    def to_shared(match):
        text = match.group(2)
        if text not in shared:
            shared.append(text)
        return b'<c %st="s"><v>%d</v></c>' % (match.group(1), shared.index(text))

    def change(name, data):
        if name == "xl/worksheets/sheet1.xml":
            data = re.sub(rb'<c ([^>]*)t="inlineStr"><is><t>(.*?)</t></is></c>', to_shared, data,
                          flags=re.S)
            # As other writers store them: the shortest round trip, or an
            # exponent.
            data = data.replace(b"<v>0.3</v>", b"<v>0.30000000000000004</v>")
            data = data.replace(b'<c r="E5" t="n"><v>13800138000</v>',
                                b'<c r="E5" t="n"><v>1.3800138E10</v>')
        elif name == "xl/_rels/workbook.xml.rels":
            data = data.replace(
                b"</Relationships>",
                b'<Relationship Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                b'relationships/sharedStrings" Target="sharedStrings.xml" Id="rId9"/>'
                b"</Relationships>")
            # The first sheet in the workbook's order is stored under the
            # second one's name: only the relationships tell which is which.
            data = data.replace(b"sheet1.xml", b"SHEET-A").replace(b"sheet2.xml", b"sheet1.xml")
            data = data.replace(b"SHEET-A", b"sheet2.xml")
        elif name == "[Content_Types].xml":
            data = data.replace(
                b"</Types>",
                b'<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                b'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        if name == "xl/worksheets/sheet1.xml":
            name = "xl/worksheets/sheet2.xml"
        elif name == "xl/worksheets/sheet2.xml":
            name = "xl/worksheets/sheet1.xml"
        return name, data

    rewrite(path, change)
    # Rich text: two runs in different fonts and a phonetic guide, which
    # Excel does not show in the cell.
    items = [b"<si><t>%s</t></si>" % text for text in shared]
    items[shared.index(b"RICH")] = (
        b'<si><r><rPr><b/></rPr><t>\xe7\x8e\x8b</t></r><r><t xml:space="preserve">'
        b'\xe4\xba\x94 \xe5\x85\xad</t></r><rPh sb="0" eb="1"><t>wang</t></rPh></si>')
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as book_zip:
        book_zip.writestr(
            "xl/sharedStrings.xml",
            b'<?xml version="1.0" encoding="UTF-8"?>\n<sst xmlns="http://schemas.openxmlformats.org/'
            b'spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
            % (len(shared), len(shared), b"".join(items)))


def inline(path):
    """Strings written inline in the sheet, as openpyxl's streaming writer
    and many exports do, one of them in rich text runs."""
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet()
    sheet.append(["王五", "0755", 13800138000])
    sheet.append(["INLINE-RICH"])
    book.save(path)

    def change(name, data):
        if name.startswith("xl/worksheets/"):
            data = data.replace(
                b"<is><t>INLINE-RICH</t></is>",
                b"<is><r><t>\xe8\xb5\xb5</t></r><r><rPr><i/></rPr><t>\xe5\x85\xad</t></r></is>")
        return name, data

    rewrite(path, change)


def formats(path):
    """Numbers and text in number formats, built-in (openpyxl stores the
    codes Excel knows under Excel's ids) and custom."""
    book = openpyxl.Workbook()
    sheet = book.active
    for value, code in ((1001, "000000"), (0.25, "0%"), (12345, "0.00E+00"),
                        (1234.5, "#,##0.00"), (datetime.date(2024, 3, 5), 'yyyy"年"m"月"d"日"'),
                        ("张三", '"编号："@'), (13800138000, "General")):
        sheet.append([value])
        sheet.cell(row=sheet.max_row, column=1).number_format = code
    book.save(path)


def bomb(path, good, megabytes):
    """A good workbook whose sheet unpacks to `megabytes` MiB of empty rows."""
    with zipfile.ZipFile(good) as old:
        parts = [(info.filename, old.read(info.filename)) for info in old.infolist()]
    piece = b"<row/>" * (1 << 16)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as new:
        for name, data in parts:
            if name != "xl/worksheets/sheet1.xml":
                new.writestr(name, data)
                continue
            with new.open(name, "w", force_zip64=True) as sheet:
                sheet.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/'
                            b'spreadsheetml/2006/main"><sheetData>')
                for _ in range((megabytes << 20) // len(piece)):
                    sheet.write(piece)
                sheet.write(b"</sheetData></worksheet>")


def long_cell(path, good, megabytes):
    """A good workbook whose one cell holds `megabytes` MiB of digits."""
    with zipfile.ZipFile(good) as old:
        parts = [(info.filename, old.read(info.filename)) for info in old.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as new:
        for name, data in parts:
            if name != "xl/worksheets/sheet1.xml":
                new.writestr(name, data)
                continue
            with new.open(name, "w", force_zip64=True) as sheet:
                sheet.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/'
                            b'spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="str"><v>')
                for _ in range(megabytes):
                    sheet.write(b"1" * (1 << 20))
                sheet.write(b"</v></c></row></sheetData></worksheet>")


class _BrokenHalfway:
    """Deflates a part as zipfile would, with a stored block whose length
    and its complement disagree set between its two halves: zlib stops there
    with a data error, after the first half has unpacked."""

    def __init__(self):
        self.data = b""

    def compress(self, data):
        self.data += data
        return b""

    def flush(self):
        deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
        half = len(self.data) // 2
        first = deflate.compress(self.data[:half]) + deflate.flush(zlib.Z_FULL_FLUSH)
        return first + b"\x00\x01\x00\x01\x00" + deflate.compress(self.data[half:]) + deflate.flush()


def damaged_deep(folder, good):
    """Two workbooks whose sheet of a few MiB is damaged far from its start:
    one whose deflated bytes break halfway, one whose checksum is wrong while
    every byte unpacks."""
    with zipfile.ZipFile(good) as old:
        parts = [(info.filename, old.read(info.filename)) for info in old.infolist()]
    rows = b"".join(b'<row r="%d"><c r="A%d" t="inlineStr"><is><t>participant %d</t></is></c></row>'
                    % (i, i, i) for i in range(1, 40001))
    sheet = (b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             b"<sheetData>" + rows + b"</sheetData></worksheet>")
    name = "xl/worksheets/sheet1.xml"

    broken = os.path.join(folder, "damaged-halfway.xlsx")
    plain = zipfile._get_compressor
    zipfile._get_compressor = lambda kind, level=None: _BrokenHalfway()
    try:
        with zipfile.ZipFile(broken, "w", zipfile.ZIP_DEFLATED) as new:
            new.writestr(name, sheet)
    finally:
        zipfile._get_compressor = plain
    with zipfile.ZipFile(broken, "a", zipfile.ZIP_DEFLATED) as new:
        for part, data in parts:
            if part != name:
                new.writestr(part, data)

    checksum = os.path.join(folder, "bad-checksum.xlsx")
    with zipfile.ZipFile(checksum, "w", zipfile.ZIP_DEFLATED) as new:
        for part, data in parts:
            new.writestr(part, sheet if part == name else data)
    whole = bytearray(open(checksum, "rb").read())
    with zipfile.ZipFile(checksum) as archive:
        info = archive.getinfo(name)
    wrong = struct.pack("<I", info.CRC ^ 1)
    # The checksum stands in the part's own header and in the directory.
    whole[info.header_offset + 14 : info.header_offset + 18] = wrong
    entry = whole.find(b"PK\x01\x02")
    while whole[entry + 46 : entry + 46 + len(name)] != name.encode():
        entry = whole.find(b"PK\x01\x02", entry + 1)
    whole[entry + 16 : entry + 20] = wrong
    open(checksum, "wb").write(whole)


def encrypted_entry(path, good):
    """A good workbook whose sheet is marked as encrypted with a zip password."""
    data = bytearray(open(good, "rb").read())
    name = b"xl/worksheets/sheet1.xml"
    for signature, flag_at, name_at in ((b"PK\x03\x04", 6, 30), (b"PK\x01\x02", 8, 46)):
        at = data.find(signature)
        while at >= 0:
            if data[at + name_at:at + name_at + len(name)] == name:
                data[at + flag_at] |= 1
            at = data.find(signature, at + 1)
    open(path, "wb").write(bytes(data))


MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'

# The first sheet as other writers may mark it up, each put into inline.xlsx.
MARKUP = {
    # Every name in a namespace prefix; cells out of column order, one
    # declaring a namespace whose prefix is a cell's attribute name.
    "prefixed": '<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                '<x:sheetData><x:row r="1"><x:c r="B1" t="inlineStr"><x:is><x:t>乙</x:t></x:is>'
                '</x:c><x:c xmlns:r="urn:r" r="A1"><x:v>1</x:v></x:c></x:row></x:sheetData>'
                '</x:worksheet>',
    # A reference given twice, the second in another namespace: the last
    # counts, and a long first one never carries over into it.
    "reference-twice": '<worksheet %s xmlns:y="urn:y"><sheetData><row r="1">'
                       '<c r="ZZZZZZZZZZ1" y:r="B1" t="inlineStr"><is><t>乙</t></is></c>'
                       '<c r="A1"><v>1</v></c></row></sheetData></worksheet>' % MAIN,
    # A declaration, references, a formula, rich text with a phonetic guide,
    # an empty cell, a cell without a reference, a line break as references.
    "references": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
                  '<worksheet %s xmlns:r="urn:r" xmlns:x14ac="urn:x14ac"><sheetData>'
                  '<row r="1" spans="1:4" x14ac:dyDescent="0.25">'
                  '<c r="A1" t="str"><f>B1&amp;"x"</f><v>&lt;甲&gt; &amp; &#20057;&#x4E19;</v></c>'
                  '<c t="inlineStr"><is><r><t>丁</t></r><rPh sb="0" eb="1"><t>ding</t></rPh></is></c>'
                  "<c r='C1'/><c r=\"D1\" t=\"inlineStr\"><is><t>a&#13;&#10;b</t></is></c></row>"
                  '<row r="2"><c r="A2" s="0"><v>007</v></c></row>'
                  '</sheetData></worksheet>' % MAIN,
    # A comment and CDATA.
    "comment": '<worksheet %s><!-- exported --><sheetData><row><c t="inlineStr"><is><t>'
               '<![CDATA[<甲>]]></t></is></c><c><v>2</v></c></row></sheetData></worksheet>' % MAIN,
    # A line break typed into a cell, kept as CR LF in the XML.
    "line-ends": '<worksheet %s><sheetData><row><c t="inlineStr"><is><t>甲\r\n乙</t></is></c>'
                 '</row></sheetData></worksheet>' % MAIN,
    # A cell that is never closed.
    "unclosed": '<worksheet %s><sheetData><row><c><v>1</v></row></sheetData></worksheet>' % MAIN,
    # A processing instruction, a comment between cells, CDATA beside a
    # reference and a reference in an attribute.
    "instruction": '<?xml version="1.0"?><?mso-application progid="Excel.Sheet"?>'
                   '<worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>'
                   '&#x7532;<![CDATA[&乙]]></t></is></c><!-- 丙 --><c r="B&#49;"><v>3</v></c>'
                   '</row></sheetData></worksheet>' % MAIN,
    # A tag of 300,000 bytes: an attribute no reader knows.
    "long-tag": '<worksheet %s><sheetData><row><c r="A1" x="%s"><v>1</v></c></row></sheetData>'
                '</worksheet>' % (MAIN, "x" * 300000),
    # An entity no document type declares.
    "undeclared-entity": '<worksheet %s><sheetData><row><c t="inlineStr"><is><t>&amp;&nbsp;</t>'
                         '</is></c></row></sheetData></worksheet>' % MAIN,
    # Entities that grow a billion times (a billion laughs), declared in a
    # document type.
    "doctype": '<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "哈哈哈哈哈哈哈哈哈哈">'
               + "".join('<!ENTITY %s "%s">' % (chr(ord("a") + k), ("&%s;" % chr(ord("a") + k - 1)) * 10)
                         for k in range(1, 9))
               + ']><worksheet %s><sheetData><row><c t="inlineStr"><is><t>&i;</t></is></c></row>'
                 '</sheetData></worksheet>' % MAIN,
    # Excel's escapes for what XML cannot hold: a carriage return before the
    # line feed, an underscore that would read as an escape, a character
    # outside the BMP as its surrogate pair; half a pair stays as written.
    "escapes": '<worksheet %s><sheetData>'
               '<row><c t="inlineStr"><is><t>张伟_x000D_\n13800138000</t></is></c></row>'
               '<row><c t="inlineStr"><is><r><t>a_x005F_x0041_b</t></r><r><t>_x4E59_</t></r></is>'
               '</c><c t="str"><v>_xD83D__xDE00_ _xD800_</v></c></row>'
               '</sheetData></worksheet>' % MAIN,
}


def markup(folder, good):
    for name, sheet in MARKUP.items():
        path = os.path.join(folder, "markup-%s.xlsx" % name)
        shutil.copy(good, path)
        rewrite(path, lambda part, data, sheet=sheet: (
            part, sheet.encode("utf-8") if part == "xl/worksheets/sheet1.xml" else data))


def shared_comment(folder, good):
    """cells.xlsx with a comment among its shared strings."""
    path = os.path.join(folder, "markup-shared-comment.xlsx")
    shutil.copy(good, path)
    rewrite(path, lambda part, data: (
        part, data.replace(b"<si>", b"<!-- item --><si>", 1) if part == "xl/sharedStrings.xml"
        else data))


def sheets(folder):
    """Workbooks of several sheets, some hidden, open on one of them."""

    def book(path, names, states, active, change=None):
        book = openpyxl.Workbook()
        for k, name in enumerate(names):
            sheet = book.active if k == 0 else book.create_sheet()
            sheet.title = name
            sheet.append(["%s的人" % name])
            sheet.sheet_state = states[k]
        book.active = active
        book.save(path)
        if change:
            rewrite(path, lambda part, data: (
                part, change(data) if part == "xl/workbook.xml" else data))

    book(os.path.join(folder, "sheets-active-second.xlsx"), ["一", "二"], ["visible"] * 2, 1)
    # openpyxl will not make a hidden sheet the active one: its workbook
    # is changed afterwards.
    book(os.path.join(folder, "sheets-active-hidden.xlsx"), ["一", "二", "三"],
         ["hidden", "visible", "visible"], 1,
         lambda data: data.replace(b'activeTab="1"', b'activeTab="0"'))
    book(os.path.join(folder, "sheets-very-hidden.xlsx"), ["一", "二"], ["veryHidden", "visible"],
         1, lambda data: data.replace(b'activeTab="1"', b'activeTab="0"'))
    book(os.path.join(folder, "sheets-all-hidden.xlsx"), ["一", "二"], ["visible", "hidden"], 0,
         lambda data: data.replace(b'state="visible"', b'state="veryHidden"'))
    # A sheet named "名单_x0031_" as Excel writes the name.
    book(os.path.join(folder, "sheets-escaped-name.xlsx"), ["名单x"], ["visible"], 0,
         lambda data: data.replace("名单x".encode(), "名单_x005F_x0031_".encode()))


def libreoffice(folder):
    """Workbooks saved by LibreOffice Calc: a list typed as CSV (numbers in
    LibreOffice's own General format, a typed escape, a date it recognises
    and gives a format of its own), and a workbook whose
    hidden first sheet holds last year's list, open on this year's."""
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("LibreOffice's soffice is missing (scripts/setup installs libreoffice-calc-nogui)")
    with tempfile.TemporaryDirectory() as work:
        csv = os.path.join(work, "lo-list.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("1001,张三,1.5\n1002,李四,88\na_x0041_b,2024-03-05\n")
        hidden = openpyxl.Workbook()
        last = hidden.active
        last.title = "去年名单"
        last.append(["旧甲", 1])
        last.sheet_state = "hidden"
        this = hidden.create_sheet("名单")
        this.append(["新甲", 1001])
        hidden.active = 1
        hidden.save(os.path.join(work, "lo-hidden-first.xlsx"))
        # A profile of its own: two test runs at once must not share one.
        profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
        for source, options in ((csv, ["--infilter=CSV:44,34,76,1"]),
                                (os.path.join(work, "lo-hidden-first.xlsx"), [])):
            subprocess.run([soffice, profile, "--headless"] + options
                           + ["--convert-to", "xlsx", "--outdir", folder, source],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=180)


MAIN = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
RELATIONSHIPS = b'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'


def swollen(path, good, part, head, piece, count, tail):
    """A good workbook whose `part` is `head`, then `piece` `count` times,
    then `tail`: a few kilobytes of zip that unpack to millions of items."""
    with zipfile.ZipFile(good) as old:
        parts = [(info.filename, old.read(info.filename)) for info in old.infolist()]
    block = piece * 65536
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as new:
        for name, data in parts:
            if name != part:
                new.writestr(name, data)
                continue
            with new.open(name, "w", force_zip64=True) as out:
                out.write(head)
                for _ in range(count // 65536):
                    out.write(block)
                out.write(piece * (count % 65536))
                out.write(tail)


def styled(path, good, code):
    """A good workbook whose number 13800138000 is shown through the format
    `code`."""
    def change(name, data):
        if name == "xl/styles.xml":
            data = (b"<styleSheet " + MAIN + b'><numFmts count="1"><numFmt numFmtId="164" formatCode="'
                    + code.replace('"', "&quot;").encode("utf-8")
                    + b'"/></numFmts><cellXfs count="2"><xf numFmtId="0"/>'
                    b'<xf numFmtId="164"/></cellXfs></styleSheet>')
        elif name.startswith("xl/worksheets/"):
            data = data.replace(b'<c r="C1"', b'<c s="1" r="C1"', 1)
        return name, data
    shutil.copy(good, path)
    rewrite(path, change)


def oversized(folder, good):
    """Workbooks of a few kilobytes whose parts, unpacked, list millions of
    items or nest millions deep, and number formats longer than Excel's."""
    workbook = (b"<workbook " + MAIN + b' xmlns:r="http://schemas.openxmlformats.org/'
                b'officeDocument/2006/relationships"><sheets>'
                b'<sheet name="Sheet" sheetId="1" r:id="rId1"/>')
    swollen(os.path.join(folder, "nested-elements.xlsx"), good, "xl/workbook.xml",
            workbook + b"</sheets>", b"<a>", 20000000, b"</a>" * 20000000 + b"</workbook>")
    swollen(os.path.join(folder, "many-sheets.xlsx"), good, "xl/workbook.xml",
            workbook, b"<sheet/>", 10000000, b"</sheets></workbook>")
    swollen(os.path.join(folder, "many-relationships.xlsx"), good, "xl/_rels/workbook.xml.rels",
            b"<Relationships " + RELATIONSHIPS + b">", b"<Relationship/>", 10000000,
            b"</Relationships>")
    swollen(os.path.join(folder, "many-styles.xlsx"), good, "xl/styles.xml",
            b"<styleSheet " + MAIN + b"><cellXfs>", b"<xf/>", 20000000, b"</cellXfs></styleSheet>")
    shared = os.path.join(folder, "many-shared-strings.xlsx")
    swollen(shared, os.path.join(folder, "cells.xlsx"), "xl/sharedStrings.xml",
            b"<sst " + MAIN + b">", b"<si/>", 20000000, b"</sst>")
    # 400,000 commas: a parse that cost the square of the length took minutes.
    styled(os.path.join(folder, "format-commas.xlsx"), good, "0" + "," * 400000)
    styled(os.path.join(folder, "format-256.xlsx"), good, '0"' + "x" * 253 + '"')
    styled(os.path.join(folder, "format-255.xlsx"), good, '0"' + "x" * 252 + '"')


def hostile(folder):
    good = os.path.join(folder, "inline.xlsx")
    whole = open(good, "rb").read()
    open(os.path.join(folder, "truncated.xlsx"), "wb").write(whole[: len(whole) // 2])
    open(os.path.join(folder, "not-a-zip.xlsx"), "wb").write("张三\r\n李四\r\n".encode("utf-8"))
    # An OLE compound file: what an .xls is, and what Excel makes of an
    # .xlsx it encrypts with a password.
    ole = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504)
    open(os.path.join(folder, "encrypted.xlsx"), "wb").write(ole)
    open(os.path.join(folder, "old.xls"), "wb").write(ole)
    encrypted_entry(os.path.join(folder, "zip-password.xlsx"), good)
    bomb(os.path.join(folder, "bomb.xlsx"), good, 600)
    long_cell(os.path.join(folder, "long-cell.xlsx"), good, 80)
    damaged_deep(folder, good)
    oversized(folder, good)


def million(path):
    """A million participants: a mobile number and a name in each row, the
    names inline, as openpyxl's streaming writer puts them."""
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet()
    names = ["张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十"]
    for i in range(1000000):
        sheet.append([13800000000 + i, "%s%d" % (names[i % len(names)], i % 1000)])
    book.save(path)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--million":
        million(sys.argv[2])
    elif len(sys.argv) == 2:
        folder = sys.argv[1]
        cells(os.path.join(folder, "cells.xlsx"))
        inline(os.path.join(folder, "inline.xlsx"))
        formats(os.path.join(folder, "formats.xlsx"))
        hostile(folder)
        markup(folder, os.path.join(folder, "inline.xlsx"))
        shared_comment(folder, os.path.join(folder, "cells.xlsx"))
        sheets(folder)
        libreoffice(folder)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
