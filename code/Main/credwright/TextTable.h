#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace credwright {

// A plain-text table drawn with a horizontal, a vertical and a corner character.
class TextTable {
public:
    enum class Alignment { Left, Right };

    TextTable(char horizontal, char vertical, char corner);

    void add(const std::string& cell);  // appends a cell to the current row
    void endOfRow();
    void setAlignment(std::size_t column, Alignment alignment);

    std::string ruler() const;
    friend std::ostream& operator<<(std::ostream& out, const TextTable& table);

private:
    std::vector<std::size_t> widths() const;

    char horizontal_, vertical_, corner_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> current_;
    std::vector<Alignment> alignment_;
};

}  // namespace credwright
