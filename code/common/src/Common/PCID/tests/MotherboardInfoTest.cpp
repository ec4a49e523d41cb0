#include "ScratchTree.h"

#include "PCID/MotherboardInfo.h"

#include <gtest/gtest.h>

#include <cstring>

using PCIDLib::HardwareSources;
using PCIDLib::MotherboardInfo;
using PCIDLib::test::ScratchTree;

TEST(PcidMotherboardInfo, FirstLineOfAtMost31Characters)
{
    const std::string uuid = "4c4c4544-0051-3610-8057-b4c04f4e3232";
    struct Case
    {
        const char* what;
        const char* content; // null: no file
        std::string field;   // the bytes before the zero fill
    } cases[] = {
        {"line feed kept", "LENOVO\n", "LENOVO\n"},
        {"36-character UUID keeps 31", "4c4c4544-0051-3610-8057-b4c04f4e3232\n", uuid.substr(0, 31)},
        {"only the first line", "first\nsecond\n", "first\n"},
        {"no line feed", "M1UKT4BA", "M1UKT4BA"},
        {"empty file", "", ""},
        {"no file", nullptr, ""},
    };
    for (const Case& c : cases)
    {
        ScratchTree tree("board-line");
        if (c.content != nullptr)
        {
            tree.write("/value", c.content);
        }
        char field[32];
        std::memset(field, 'G', sizeof(field));
        MotherboardInfo::getMotherboardInfoInFile(tree.root() + "/value", field, sizeof(field));
        char expected[32] = {};
        std::memcpy(expected, c.field.data(), c.field.size());
        EXPECT_EQ(std::string(field, 32), std::string(expected, 32)) << c.what;
    }
}

TEST(PcidMotherboardInfo, SevenFilesInTheirFields)
{
    ScratchTree tree("board-files", true);
    tree.remove("/sys/class/dmi/id/board_serial");
    HardwareSources sources;
    sources.root = tree.root();
    const MotherboardInfo board(sources);

    EXPECT_STREQ(board.getFamily(), "ThinkCentre M920q\n");
    EXPECT_STREQ(board.getManufacturer(), "LENOVO\n");
    EXPECT_STREQ(board.getProductName(), "3136\n");
    EXPECT_STREQ(board.getSku(), "LENOVO_MT_10RS_BU_Think_FM_Thin");
    EXPECT_STREQ(board.getUuid(), "4c4c4544-0051-3610-8057-b4c04f4");
    EXPECT_STREQ(board.getVersion(), "M1UKT4BA\n");
    const char zero[32] = {};
    EXPECT_EQ(std::memcmp(board.getSerialNumber(), zero, 32), 0);
}
