#include "CertArgs.h"
#include "ConsoleOutput.h"
#include "TextTable.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace credwright;

TEST(CredwrightOutput, CredentialsInfoTableHasOneRowPerValueAndLeaf) {
    Args args;
    args.outDir = "/etc/xant";
    args.bits = 2048;
    args.validSeconds = 315360000;
    args.ca = {"CA-CN", "ca"};
    args.certInfoVec = {{"a", "side-1"}, {"SideCN-2", "side-2"}};
    std::ostringstream out;
    out << args;
    EXPECT_EQ("\033[33mCredentials Info\n\033[0m"
              "+-------------+---------+\n"
              "|Out Dir      |/etc/xant|\n"
              "+-------------+---------+\n"
              "|Bits         |2048     |\n"
              "+-------------+---------+\n"
              "|Valid Seconds|315360000|\n"
              "+-------------+---------+\n"
              "|ca CN        |CA-CN    |\n"
              "+-------------+---------+\n"
              "|side-1 CN    |a        |\n"
              "+-------------+---------+\n"
              "|side-2 CN    |SideCN-2 |\n"
              "+-------------+---------+\n"
              "\n",
              out.str());
}

TEST(CredwrightOutput, TableColumnsAlignLeftOrRight) {
    TextTable table('=', '!', '#');
    table.add("x");
    table.add("1");
    table.endOfRow();
    table.add("long");
    table.add("200");
    table.endOfRow();
    table.setAlignment(1, TextTable::Alignment::Right);
    EXPECT_EQ("#====#===#", table.ruler());
    std::ostringstream out;
    out << table;
    EXPECT_EQ("#====#===#\n!x   !  1!\n#====#===#\n!long!200!\n#====#===#\n", out.str());
}

TEST(CredwrightOutput, CreationAndErrorMessagesAreColoured) {
    std::ostringstream out, err;
    printCredentialCreationMessage("ca", out);
    printErrorMessage("bad", err);
    EXPECT_EQ("\033[32mCredential\033[0m\033[97m 'ca' \033[0m\033[32mcreated.\n\033[0m", out.str());
    EXPECT_EQ("\033[31mError: bad\n\033[0m", err.str());
}

}  // namespace
