#include "service/XantApp.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

int run(std::vector<std::string> words, std::string& out, std::string* err = nullptr) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    std::ostringstream output;
    std::ostringstream errors;
    const int status = xant::runXant(static_cast<int>(argv.size()), argv.data(), output, errors);
    out = output.str();
    if (err != nullptr) {
        *err = errors.str();
    }
    return status;
}

TEST(XantCommandLine, OnlyDashRRunsTheService) {
    std::string out;
    EXPECT_EQ(run({"XANT-C"}, out), 0);
    EXPECT_EQ(out, "");
    for (const char* word : {"-x", "r", "-drv", "--r"}) {
        std::string err;
        EXPECT_EQ(run({"XANT-C", word}, out, &err), 2) << word;
        EXPECT_EQ(out, "") << word;
        EXPECT_EQ(err, "Unknown Switch Usage\n") << word;
    }
    EXPECT_EQ(run({"XANT-C", "--help"}, out), 0);
    EXPECT_NE(out.find("Usage: XANT-C -r [-drv]"), std::string::npos);
    EXPECT_NE(out.find("/etc/xant/netfilter.template"), std::string::npos);
}

}  // namespace
