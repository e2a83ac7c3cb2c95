// Stored settings: round trip through the file, atomic saves, a corrupt file set aside.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/settings.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

class SettingsTest : public testing_support::EngineTest {
  protected:
    std::filesystem::path file() const { return tempDir / "settings.json"; }
    void Reopen() { eng().settings().Open(file()); }
    std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(SettingsTest, ValuesSurviveASaveAndAReopen) {
    EXPECT_EQ(Settings::GetInt("optionvalu", 2), 2);  // missing: the fallback
    Settings::SetInt("optionvalu", 5);
    Settings::SetFloat("volume", 0.25f);
    Settings::SetString("name", "Ana \"fast\" Lee");
    ASSERT_TRUE(Settings::Save());
    Settings::SetInt("optionvalu", 9);  // not saved
    Reopen();
    EXPECT_EQ(Settings::GetInt("optionvalu"), 5);
    EXPECT_FLOAT_EQ(Settings::GetFloat("volume"), 0.25f);
    EXPECT_EQ(Settings::GetString("name"), "Ana \"fast\" Lee");
    EXPECT_FALSE(std::filesystem::exists(tempDir / "settings.json.tmp"));
}

TEST_F(SettingsTest, AValueOfAnotherKindReadsAsTheFallback) {
    Settings::SetString("optionvalu", "high");
    EXPECT_EQ(Settings::GetInt("optionvalu", 2), 2);
    EXPECT_TRUE(Settings::HasKey("optionvalu"));
    Settings::DeleteKey("optionvalu");
    EXPECT_FALSE(Settings::HasKey("optionvalu"));
}

TEST_F(SettingsTest, ACorruptFileIsSetAsideAndStartsEmpty) {
    const char* bad[] = {"{\"optionvalu\": 3", "[1, 2]", "{\"optionvalu\": [3]}",
                         "\x01\x02garbage"};
    for (const char* text : bad) {
        errors.clear();
        std::filesystem::remove(tempDir / "settings.json.corrupt");
        std::ofstream(file(), std::ios::binary) << text;
        Reopen();
        EXPECT_FALSE(Settings::HasKey("optionvalu")) << text;
        ASSERT_EQ(errors.size(), 1u) << text;
        EXPECT_NE(errors[0].find("settings.json.corrupt"), std::string::npos);
        EXPECT_EQ(Read(tempDir / "settings.json.corrupt"), text);  // nothing is lost
        // The game goes on and can save afresh.
        Settings::SetInt("optionvalu", 1);
        EXPECT_TRUE(Settings::Save());
        Reopen();
        EXPECT_EQ(Settings::GetInt("optionvalu"), 1);
    }
}

TEST_F(SettingsTest, SaveCreatesTheConfigFolder) {
    eng().settings().Open(tempDir / "deep" / "er" / "settings.json");
    Settings::SetInt("k", 1);
    ASSERT_TRUE(Settings::Save());
    EXPECT_TRUE(std::filesystem::exists(tempDir / "deep" / "er" / "settings.json"));
}

TEST_F(SettingsTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
    Settings::SetInt("k", 1);
    ASSERT_TRUE(Settings::Save());
    std::string before = Read(file());
    // A directory where the temp file must go makes the write fail.
    std::filesystem::create_directory(tempDir / "settings.json.tmp");
    Settings::SetInt("k", 2);
    EXPECT_FALSE(Settings::Save());
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(Read(file()), before);
}

TEST(SettingsFile, DefaultLivesInTheXdgConfigFolder) {
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(SettingsStore::DefaultFile(), "/tmp/xdg-test/throttle/settings.json");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(SettingsStore::DefaultFile(), "/home/player/.config/throttle/settings.json");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", home.c_str(), 1);
}

}  // namespace
