#pragma once

#include "platform/core/lines/linebox.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace plat {

// A line list kept as UTF-8 bytes in one buffer plus one offset per line:
// about 8 bytes of overhead per line, so millions of lines stay cheap. Lines
// are decoded only when read. Appending is amortised O(1); deleting from the
// middle moves the rest.
class CompactLines final : public LineBox
{
public:
    CompactLines() = default;
    explicit CompactLines(const QString &text) { setText(text); }

    int count() const override { return static_cast<int>(m_starts.size()) - 1; }
    QString line(int index) const override;
    void append(const QString &line) override;
    void deleteLine(int index) override;
    QString text() const override;
    void setText(const QString &text) override;
    void removeEqual(const QString &line) override;

    // Bytes held by the storage, reserve included.
    std::size_t memoryUsed() const;

private:
    void appendRaw(QByteArrayView utf8);

    std::vector<char> m_bytes;
    std::vector<std::uint64_t> m_starts{0}; // line k is [m_starts[k], m_starts[k+1])
    bool m_terminated = false;               // the text ends with a break
};

} // namespace plat
