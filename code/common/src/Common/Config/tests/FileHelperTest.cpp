#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Config/FileHelper.h"
#include "Config/PlatformCompatibility.h"
#include "ScratchDirectory.h"
#include "Utilities/TextConversions.h"

using quilox::FileHelper;

namespace
{
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

TEST(FileHelperTest, PathPieces)
{
    const struct
    {
        const wchar_t* path;
        const wchar_t* fileName;
        const wchar_t* baseName;
        const wchar_t* extension;
        const wchar_t* directory;
    } cases[] = {
        {L"/etc/xant/client.ini", L"client.ini", L"client", L".ini", L"/etc/xant/"},
        {L"/var/log/app.tar.gz", L"app.tar.gz", L"app.tar", L".gz", L"/var/log/"},
        {L"/usr/bin/quilox", L"quilox", L"quilox", L"", L"/usr/bin/"},
        {L"relative/zones.ini", L"zones.ini", L"zones", L".ini", L"relative/"},
        {L"name.txt", L"name.txt", L"name", L".txt", L""},
        {L"/etc/xant/\u00e9t\u00e9.log", L"\u00e9t\u00e9.log", L"\u00e9t\u00e9", L".log", L"/etc/xant/"},
        {L"", L"", L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path " << Utilities::to_utf8(c.path));
        EXPECT_EQ(FileHelper::extractFileName(c.path), c.fileName);
        EXPECT_EQ(FileHelper::extractBaseName(c.path), c.baseName);
        EXPECT_EQ(FileHelper::extractExtension(c.path), c.extension);
        EXPECT_EQ(FileHelper::extractDirectory(c.path), c.directory);
    }
}

TEST(FileHelperTest, AddBackslashToEndOfDirectory)
{
    EXPECT_EQ(FileHelper::addBackslashToEndOfDirectory(L"/etc/xant"), L"/etc/xant/");
    EXPECT_EQ(FileHelper::addBackslashToEndOfDirectory(L"/etc/xant/"), L"/etc/xant/");
    EXPECT_EQ(FileHelper::addBackslashToEndOfDirectory(L""), L"");
}

TEST(FileHelperTest, ApplicationPathIsThisProgram)
{
    char link[4096];
    const ssize_t length = ::readlink("/proc/self/exe", link, sizeof(link));
    ASSERT_GT(length, 0);
    const std::string self(link, static_cast<size_t>(length));
    if (self.size() >= 256)
    {
        GTEST_SKIP() << "build path too long for the 256-byte link buffer";
    }
    EXPECT_EQ(Utilities::to_utf8(FileHelper::getApplicationPath()), self);
    EXPECT_EQ(Utilities::to_utf8(FileHelper::getApplicationDirectory()),
              boost::filesystem::path(self).parent_path().string() + "/");
    EXPECT_EQ(Utilities::to_utf8(FileHelper::getApplicationBaseName(true)), "quilox_config_file_helper_test");
}

TEST(FileHelperTest, ModuleFileNameRefusesSmallBuffers)
{
    const std::wstring path = FileHelper::getApplicationPath();
    std::vector<wchar_t> buffer(path.size() + 1, L'x');
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quilox::GetModuleFileNameW(nullptr, buffer.data(), static_cast<unsigned int>(path.size())));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Path too long.\n");
    EXPECT_TRUE(quilox::GetModuleFileNameW(nullptr, buffer.data(), static_cast<unsigned int>(path.size() + 1)));
    EXPECT_EQ(std::wstring(buffer.data()), path);
}

TEST(FileHelperTest, ExistsDirectoriesAndCreation)
{
    ScratchDirectory scratch;
    writeFile(scratch.file("plain"), "x");
    ::symlink("plain", scratch.file("link").c_str());
    ::symlink("missing", scratch.file("dangling").c_str());

    EXPECT_TRUE(FileHelper::exists(scratch.file("plain")));
    EXPECT_TRUE(FileHelper::exists(scratch.file("link")));
    EXPECT_FALSE(FileHelper::exists(scratch.file("dangling")));
    EXPECT_FALSE(FileHelper::exists(scratch.file("nothing")));
    EXPECT_TRUE(FileHelper::isDirectory(scratch.path()));
    EXPECT_FALSE(FileHelper::isDirectory(scratch.file("plain")));

    EXPECT_TRUE(FileHelper::createDirectory(scratch.file("a/b/c")));
    EXPECT_TRUE(FileHelper::isDirectory(scratch.file("a/b/c")));
    EXPECT_TRUE(FileHelper::createDirectory(scratch.file("a/b/c")));
    EXPECT_THROW(FileHelper::createDirectory(scratch.file("plain/sub")), boost::filesystem::filesystem_error);
}

TEST(FileHelperTest, HasFileAndUpwardSearch)
{
    ScratchDirectory scratch;
    FileHelper::createDirectory(scratch.file("one/two/three"));
    writeFile(scratch.file("one/marker.ini"), "");
    FileHelper::createDirectory(scratch.file("one/two/Marker.ini"));
    const std::wstring root = Utilities::from_utf8(scratch.path());

    EXPECT_TRUE(FileHelper::hasFile(root + L"/one", L"marker.ini"));
    EXPECT_FALSE(FileHelper::hasFile(root + L"/one", L"MARKER.ini")) << "letter case counts";
    EXPECT_FALSE(FileHelper::hasFile(root + L"/one/two", L"Marker.ini")) << "a directory is no file";
    EXPECT_FALSE(FileHelper::hasFile(root, L"one/marker.ini")) << "only direct children";
    EXPECT_FALSE(FileHelper::hasFile(root + L"/none", L"marker.ini"));

    EXPECT_EQ(FileHelper::findFileRecursively(root + L"/one/two/three", L"marker.ini"), root + L"/one/marker.ini");
    EXPECT_EQ(FileHelper::findFileRecursively(root + L"/one", L"marker.ini"), root + L"/one/marker.ini");
    EXPECT_EQ(FileHelper::findFileRecursively(root + L"/one/two/three", L"absent.ini"), L"");
    EXPECT_EQ(FileHelper::findFileRecursively(L"single", L"marker.ini"), L"");
}

TEST(FileHelperTest, FileNamesOfDirectory)
{
    ScratchDirectory scratch;
    writeFile(scratch.file("a.pfx"), "");
    writeFile(scratch.file("b.PFX"), "");
    writeFile(scratch.file("c.pfx.bak"), "");
    writeFile(scratch.file("d"), "");
    FileHelper::createDirectory(scratch.file("e.pfx"));
    ::symlink("a.pfx", scratch.file("f.pfx").c_str());

    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string d = scratch.path() + "/";
    EXPECT_EQ(sorted(FileHelper::getFileNamesDirectory(scratch.path(), ".pfx")),
              (std::vector<std::string>{d + "a.pfx", d + "f.pfx"}));
    EXPECT_TRUE(FileHelper::getFileNamesDirectory(scratch.path(), "pfx").empty()) << "the dot is part of it";
    EXPECT_EQ(sorted(FileHelper::getFileNamesDirectory(scratch.path(), "")),
              (std::vector<std::string>{d + "a.pfx", d + "b.PFX", d + "c.pfx.bak", d + "d", d + "f.pfx"}));
    try
    {
        FileHelper::getFileNamesDirectory(scratch.file("none"), "");
        FAIL() << "no error for a missing directory";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()), "Path " + scratch.file("none") + " does not exist.");
    }
}

TEST(FileHelperTest, ReadFileContent)
{
    ScratchDirectory scratch;
    std::string binary(70000, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
    {
        binary[i] = static_cast<char>(i * 7);
    }
    writeFile(scratch.file("data"), binary);
    writeFile(scratch.file("empty"), "");
    ASSERT_EQ(::mkfifo(scratch.file("fifo").c_str(), 0600), 0);

    const Utilities::Binary content = FileHelper::readFileContent(scratch.file("data"));
    ASSERT_EQ(content.length(), binary.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.data()), content.length()), binary);

    const char* emptyCases[] = {"empty", "missing", "fifo", ""};
    for (const char* name : emptyCases)
    {
        EXPECT_EQ(FileHelper::readFileContent(scratch.file(name)).length(), 0u) << name;
    }
}

void onAlarm(int)
{
}

TEST(PlatformCompatibilityTest, SleepLastsDespiteSignals)
{
    struct sigaction action{};
    action.sa_handler = onAlarm;
    ASSERT_EQ(::sigaction(SIGALRM, &action, nullptr), 0);
    struct itimerval timer{};
    timer.it_value.tv_usec = 20000;
    timer.it_interval.tv_usec = 20000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
    const auto start = std::chrono::steady_clock::now();
    Sleep(150);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    timer = {};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
}

TEST(PlatformCompatibilityTest, CriticalSectionExcludes)
{
    CRITICAL_SECTION section;
    ASSERT_EQ(InitializeCriticalSection(&section), 0);
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i)
        {
            EnterCriticalSection(&section);
            ++counter;
            LeaveCriticalSection(&section);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(DeleteCriticalSection(&section), 0);
}

TEST(PlatformCompatibilityTest, DateTimeAndUpperCase)
{
    char date[9];
    char time[9];
    EXPECT_EQ(_strdate(date), date);
    EXPECT_EQ(_strtime(time), time);
    EXPECT_TRUE(std::regex_match(date, std::regex(R"((0[1-9]|1[0-2])/[0-3][0-9]/[0-9]{2})"))) << date;
    EXPECT_TRUE(std::regex_match(time, std::regex(R"([0-2][0-9]:[0-5][0-9]:[0-6][0-9])"))) << time;

    char text[] = "abc-Xyz 9\xe9";
    EXPECT_EQ(strupr(text), text);
    EXPECT_STREQ(text, "ABC-XYZ 9\xe9");
}
} // namespace
