#pragma once

#include "erp/ErpTypes.h"

#include <vector>

namespace br::erp {

// The lines of a document or journal entry: one empty current line to start
// with; the members of the current line are reached through ->. A line the
// caller never touched (the one left after the last Add) is not stored.
template <class Line>
class CurrentLineList
{
public:
    Line *operator->() { return &m_lines[std::size_t(m_current)]; }
    const Line *operator->() const { return &m_lines[std::size_t(m_current)]; }
    // Appends an empty line and makes it the current one.
    void Add()
    {
        m_lines.emplace_back();
        m_current = int(m_lines.size()) - 1;
    }
    // Makes line `index` (from 0) the current one; ErpCallError out of range.
    void SetCurrentLine(int index)
    {
        if (index < 0 || index >= int(m_lines.size()))
            throw ErpCallError(QStringLiteral("Line %1 does not exist (there are %2)").arg(index).arg(m_lines.size()));
        m_current = index;
    }
    int Count() const { return int(m_lines.size()); }
    const std::vector<Line> &lines() const { return m_lines; }

    // The lines to store.
    std::vector<Line> posted() const
    {
        std::vector<Line> lines = m_lines;
        if (!lines.empty() && lines.back() == Line())
            lines.pop_back();
        return lines;
    }
    // The lines of a stored object, the first one current.
    void load(std::vector<Line> lines)
    {
        m_lines = std::move(lines);
        if (m_lines.empty())
            m_lines.emplace_back();
        m_current = 0;
    }

private:
    std::vector<Line> m_lines{Line()};
    int m_current = 0;
};

} // namespace br::erp
