/*
 * Runs one table of texts through the vector, output-iterator and wide-string forms of splitting,
 * so the three have to agree on where pieces begin and end.
 */
#include "Utilities/Split.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <string>
#include <vector>

using Utilities::split;
using Utilities::wsplit;

TEST(Split, KeepsEmptyPiecesLikeALineReader)
{
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // Nothing follows a final separator: "a,,b," gives three pieces, "," gives one empty piece and
    // "" gives none. Spaces stay in their piece.
    const std::vector<Case> cases = {
        {"a,,b,", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"", {}},
        {",", {""}},
        {",,", {"", ""}},
        {"abc", {"abc"}},
        {" a , b ", {" a ", " b "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split(c.text, ','), c.pieces);
        std::list<std::string> viaIterator;
        split(c.text, ',', std::back_inserter(viaIterator));
        EXPECT_EQ(std::vector<std::string>(viaIterator.begin(), viaIterator.end()), c.pieces);

        std::vector<std::wstring> widePieces;
        // Widening character by character is enough here because the table is plain ASCII.
        for (const auto& p : c.pieces)
            widePieces.emplace_back(p.begin(), p.end());
        EXPECT_EQ(wsplit(std::wstring(c.text.begin(), c.text.end()), L','), widePieces);
    }
    EXPECT_EQ(wsplit(L"\u00E9;\u20AC", L';'), (std::vector<std::wstring>{L"\u00E9", L"\u20AC"}));
}
