#pragma once

#include <QStringView>

#include <span>

namespace velnora::SymbolTable {

struct Row {
    QStringView name;
    char32_t glyph;
};

// Symbol names to code points of the icon font (Lucide).
std::span<const Row> rows();

} // namespace velnora::SymbolTable
