#include "TextTable.h"

#include <algorithm>

namespace credwright {

TextTable::TextTable(char horizontal, char vertical, char corner)
    : horizontal_(horizontal), vertical_(vertical), corner_(corner) {}

void TextTable::add(const std::string& cell) {
    current_.push_back(cell);
}

void TextTable::endOfRow() {
    rows_.push_back(current_);
    current_.clear();
}

void TextTable::setAlignment(std::size_t column, Alignment alignment) {
    if (alignment_.size() <= column) {
        alignment_.resize(column + 1, Alignment::Left);
    }
    alignment_[column] = alignment;
}

std::vector<std::size_t> TextTable::widths() const {
    std::vector<std::size_t> result;
    for (const auto& row : rows_) {
        if (result.size() < row.size()) {
            result.resize(row.size(), 0);
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            result[i] = std::max(result[i], row[i].size());
        }
    }
    return result;
}

std::string TextTable::ruler() const {
    std::string line(1, corner_);
    for (const std::size_t width : widths()) {
        line.append(width, horizontal_);
        line.push_back(corner_);
    }
    return line;
}

std::ostream& operator<<(std::ostream& out, const TextTable& table) {
    const auto widths = table.widths();
    const std::string ruler = table.ruler();
    out << ruler << "\n";
    for (const auto& row : table.rows_) {
        out << table.vertical_;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string cell = i < row.size() ? row[i] : std::string();
            const std::string padding(widths[i] - cell.size(), ' ');
            const bool right = i < table.alignment_.size() && table.alignment_[i] == TextTable::Alignment::Right;
            out << (right ? padding + cell : cell + padding) << table.vertical_;
        }
        out << "\n" << ruler << "\n";
    }
    return out;
}

}  // namespace credwright
