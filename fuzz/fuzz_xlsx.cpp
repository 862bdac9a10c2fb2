// The Excel workbook's way in. Random bytes rarely get past a zip's checksums,
// so most inputs are turned into a well-formed zip first: the input's parts,
// split at "@@@@", become the worksheet, the shared strings, the styles, the
// workbook and its relationships, stored with right checksums. The XML, the
// cell types, the number formats and the part paths are what gets fuzzed
// then. An input starting with "PK" is taken as the file itself, for the zip
// reader.
//
// Whatever the input, the reader either refuses with an error naming the
// cause, or gives a list whose breaks are all CR LF, whose lines are never
// empty and hold no broken UTF-16, within the capacity.

#include "fuzz/fuzzcheck.h"
#include "platform/core/errors.h"
#include "platform/core/formats/xlsx.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>

namespace {

constexpr qint64 Capacity = 64 * 1024;
constexpr qint64 UnpackLimit = 1024 * 1024;

std::uint32_t crc32(QByteArrayView data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(QByteArray &out, std::uint32_t value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void put32(QByteArray &out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

struct Entry
{
    QByteArray name;
    QByteArray data;
};

// A zip archive with every entry stored, as any zip reader must accept.
QByteArray storedZip(const QList<Entry> &entries)
{
    QByteArray out, directory;
    for (const Entry &entry : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(entry.data);
        const auto size = static_cast<std::uint32_t>(entry.data.size());
        const auto nameSize = static_cast<std::uint32_t>(entry.name.size());
        put32(out, 0x04034B50);
        put16(out, 20);     // version needed
        put16(out, 0);      // flags
        put16(out, 0);      // stored
        put16(out, 0);      // time
        put16(out, 0x21);   // date: 1980-01-01
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, nameSize);
        put16(out, 0);
        out += entry.name;
        out += entry.data;

        put32(directory, 0x02014B50);
        put16(directory, 20); // made by
        put16(directory, 20); // needed
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, nameSize);
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += entry.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

const std::array<QByteArray, 5> Defaults = {
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>13800138000</v></c></row>"
    "</sheetData></worksheet>",
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>\xE5\xBC\xA0\xE4\xB8\x89</t></si></sst>",
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>",
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/styles\" Target=\"styles.xml\"/></Relationships>",
};

QByteArray workbookFrom(const QByteArray &input)
{
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (qsizetype at; (at = input.indexOf("@@@@", from)) >= 0; from = at + 4)
        parts << input.mid(from, at - from);
    parts << input.mid(from);
    const auto part = [&](int i) { return i < parts.size() ? parts[i] : Defaults[i]; };
    return storedZip({{"xl/worksheets/sheet1.xml", part(0)},
                      {"xl/sharedStrings.xml", part(1)},
                      {"xl/styles.xml", part(2)},
                      {"xl/workbook.xml", part(3)},
                      {"xl/_rels/workbook.xml.rels", part(4)}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QByteArray file = input.startsWith("PK") ? input : workbookFrom(input);
    QString text;
    try {
        text = plat::readWorkbookText(QStringLiteral("list.xlsx"), file, Capacity, UnpackLimit).text;
    } catch (const plat::Error &) {
        return 0; // refused, with its cause
    }
    FUZZ_CHECK(fuzz::onlyCrLfBreaks(text), fuzz::visible(text));
    FUZZ_CHECK(fuzz::wellFormed(text), fuzz::visible(text));
    FUZZ_CHECK(text.toUtf8().size() <= Capacity);
    if (!text.isEmpty())
        for (const QStringView line : QStringView(text).split(u"\r\n"))
            FUZZ_CHECK(!line.isEmpty(), fuzz::visible(text));
    return 0;
}
