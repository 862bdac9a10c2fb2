#pragma once

// The XML of a workbook's parts, read by expat as each part unpacks, and the
// helpers its readers share. Private to the workbook reader (xlsx*.cpp).

#include "platform/core/formats/xlsxzip.h"

#include <QString>

#include <expat.h>

#include <charconv>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

namespace plat::xlsx {

// How deep a part's elements may nest. A sheet's deepest, a rich text run
// in a cell, is seven deep; extensions add a few more.
inline constexpr int MaxDepth = 256;

// A name without its namespace prefix: "x:row" is "row". Writers differ in
// their prefixes, and Strict workbooks in their namespaces, never in the
// local names.
inline std::string_view localName(const char *name)
{
    // Asked for every tag and attribute: a sheet's own names ("c", "v",
    // "is") are one or two letters long and without a prefix.
    if (name[0] != '\0' && name[0] != ':') {
        if (name[1] == '\0')
            return std::string_view(name, 1);
        if (name[1] != ':' && name[2] == '\0')
            return std::string_view(name, 2);
    }
    const char *local = name;
    const char *p = name;
    for (; *p; ++p)
        if (*p == ':')
            local = p + 1;
    return std::string_view(local, std::size_t(p - local));
}

// `name` is `word`, compared in line: the tags of a sheet come by millions.
template <std::size_t N> bool is(std::string_view name, const char (&word)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), word, N - 1) == 0;
}

// Expat hands namespace declarations over as attributes: they are no
// attributes of the element.
inline bool isDeclaration(const char *name)
{
    return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == ':' || name[5] == '\0');
}

// The value of the attribute with the local name `name`, or null.
inline const char *attribute(const char **attributes, std::string_view name)
{
    for (; *attributes; attributes += 2)
        if (!isDeclaration(*attributes) && localName(*attributes) == name)
            return attributes[1];
    return nullptr;
}

inline QString attributeText(const char **attributes, std::string_view name)
{
    const char *value = attribute(attributes, name);
    return value ? QString::fromUtf8(value) : QString();
}

inline int attributeNumber(const char **attributes, std::string_view name, int otherwise)
{
    const char *value = attribute(attributes, name);
    if (!value)
        return otherwise;
    int number = 0;
    const char *end = value + std::strlen(value);
    const auto [rest, error] = std::from_chars(value, end, number);
    return error == std::errc() && rest == end ? number : otherwise;
}

// Expat's callbacks for one reader. Expat is C: no exception may pass through
// it, so the first failure is kept, the parse stopped, and the failure thrown
// again once expat has returned.
template <typename Reader> class Expat
{
public:
    Expat(Reader &reader, const QString &part) : m_reader(reader), m_part(part)
    {
        // No namespace processing: the local names decide.
        m_parser = XML_ParserCreate(nullptr);
        if (!m_parser)
            throw std::bad_alloc();
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, start, end);
        XML_SetCharacterDataHandler(m_parser, text);
        // A workbook never has a document type. Refusing one refuses its
        // entities with it, and with them every entity expansion attack.
        XML_SetStartDoctypeDeclHandler(m_parser, doctype);
        XML_SetEntityDeclHandler(m_parser, entity);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Expat() { XML_ParserFree(m_parser); }
    Expat(const Expat &) = delete;
    Expat &operator=(const Expat &) = delete;

    XML_Parser parser() const { return m_parser; }
    void rethrow() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    static Expat &self(void *data) { return *static_cast<Expat *>(data); }

    template <typename Call> void guarded(Call &&call)
    {
        if (m_failure)
            return; // expat may call a few more after the stop
        try {
            call();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr failure)
    {
        if (m_failure)
            return;
        m_failure = std::move(failure);
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void XMLCALL start(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        Expat &e = self(data);
        // Expat keeps every element that is still open: nested by the
        // million, a few kilobytes of zip would take gigabytes.
        if (++e.m_depth > MaxDepth)
            e.fail(std::make_exception_ptr(Refusal{
                QStringLiteral("The workbook is damaged: %1 nests its elements more than %2 deep")
                    .arg(e.m_part)
                    .arg(MaxDepth)}));
        e.guarded([&] { e.m_reader.start(localName(name), attributes); });
    }
    static void XMLCALL end(void *data, const XML_Char *name)
    {
        Expat &e = self(data);
        --e.m_depth;
        e.guarded([&] { e.m_reader.end(localName(name)); });
    }
    static void XMLCALL text(void *data, const XML_Char *s, int size)
    {
        Expat &e = self(data);
        e.guarded([&] { e.m_reader.text(s, std::size_t(size)); });
    }
    static void XMLCALL doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *,
                                int)
    {
        Expat &e = self(data);
        e.fail(std::make_exception_ptr(Refusal{
            QStringLiteral("Not an Excel workbook: %1 declares a document type").arg(e.m_part)}));
    }
    static void XMLCALL entity(void *data, const XML_Char *, int, const XML_Char *, int,
                               const XML_Char *, const XML_Char *, const XML_Char *,
                               const XML_Char *)
    {
        doctype(data, nullptr, nullptr, nullptr, 0);
    }

    Reader &m_reader;
    const QString &m_part;
    XML_Parser m_parser = nullptr;
    std::exception_ptr m_failure;
    int m_depth = 0;
};

// Reads the part `name` through `reader`, which has start(name, attributes),
// end(name) and text(data, size), given local names. The part unpacks in
// chunks straight into expat's buffer and is never held whole.
template <typename Reader> void readPart(Archive &archive, const QString &name, Reader &reader)
{
    Part part(archive, name);
    Expat<Reader> expat(reader, name);
    XML_Parser parser = expat.parser();
    // Small enough to stay in the processor's cache between the unpacking
    // and the parse.
    constexpr int Chunk = 1 << 16;
    qint64 fed = 0;
    for (;;) {
        void *buffer = XML_GetBuffer(parser, Chunk);
        if (!buffer)
            throw std::bad_alloc();
        const int got = part.read(buffer, Chunk);
        fed += got;
        const bool parsed = XML_ParseBuffer(parser, got, got == 0) == XML_STATUS_OK;
        expat.rethrow();
        if (!parsed)
            refuse(QStringLiteral("The workbook is damaged: %1, line %2: %3")
                       .arg(name)
                       .arg(XML_GetCurrentLineNumber(parser))
                       .arg(QString::fromLatin1(XML_ErrorString(XML_GetErrorCode(parser)))));
        // Expat holds a tag, a comment and the like whole until it ends,
        // from where its last event left off: one longer than the capacity
        // is refused before it is held.
        if (fed - qint64(XML_GetCurrentByteIndex(parser)) > archive.capacity)
            tooLong();
        if (got == 0)
            break;
    }
    part.close();
}

} // namespace plat::xlsx
