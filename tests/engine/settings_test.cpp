// Stored settings: round trip through the file, atomic saves, a corrupt file set aside.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/settings.h"
#include "platform/core/content_file.h"
#include "platform/core/settings_store.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// Drives the static Settings calls against a settings.json in the fixture's temporary folder, and
// checks both what reads back and what lies on disk. Reopen() loads the store from the file again,
// so a value set but not saved is dropped and the checks after it see only what Save() wrote.
// Tests that expect trouble look in the inherited errors list, which has to be cleared between
// rounds. The two-process test works on SettingsStore objects directly, one for each writer and a
// new one for each read.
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
    // rfind with position 0 matches only at the start of the name, so this tests for a prefix. The
    // trailing dot lets settings.json itself pass while settings.json.corrupt or a temporary name
    // built on it fails.
    for (auto& entry : std::filesystem::directory_iterator(tempDir))
        EXPECT_EQ(entry.path().filename().string().rfind("settings.json.", 0), std::string::npos)
            << "a temporary file was left: " << entry.path();
}

TEST_F(SettingsTest, AValueOfAnotherKindReadsAsTheFallback) {
    Settings::SetString("optionvalu", "high");
    EXPECT_EQ(Settings::GetInt("optionvalu", 2), 2);
    // The key counts as present whatever the kind of its value; only the typed read falls back.
    EXPECT_TRUE(Settings::HasKey("optionvalu"));
    Settings::DeleteKey("optionvalu");
    EXPECT_FALSE(Settings::HasKey("optionvalu"));
}

TEST_F(SettingsTest, ACorruptFileIsSetAsideAndStartsEmpty) {
    // In order: cut short, not an object at the top, a nested value, bytes that are not JSON, an
    // integer past 32 bits (4294967298 is 2^32 + 2 and would wrap to 2), a key given twice, a
    // number past float's largest (about 3.4e38) and one past double's (about 1.8e308).
    const char* bad[] = {"{\"optionvalu\": 3",           "[1, 2]",
                         "{\"optionvalu\": [3]}",        "\x01\x02garbage",
                         "{\"optionvalu\": 4294967298}", "{\"optionvalu\": 2, \"optionvalu\": 3}",
                         "{\"volume\": 1e39}",           "{\"volume\": 1e400}"};
    for (const char* text : bad) {
        errors.clear();
        // Frees the name for this round. With the last round's copy still there, the new one would
        // go to settings.json.corrupt-2 and the comparison below would read the old text.
        std::filesystem::remove(tempDir / "settings.json.corrupt");
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // Reopen() reads them.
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

// Each corrupt file set aside keeps its own name: a second one does not replace the first.
TEST_F(SettingsTest, EachCorruptFileIsKeptUnderItsOwnName) {
    std::ofstream(file()) << "first {";
    Reopen();
    std::ofstream(file()) << "second {";
    Reopen();
    EXPECT_EQ(Read(tempDir / "settings.json.corrupt"), "first {");
    EXPECT_EQ(Read(tempDir / "settings.json.corrupt-2"), "second {");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("it was moved to " + (tempDir / "settings.json.corrupt-2").string()),
              std::string::npos)
        << errors[1];
}

// A FIFO (opening it to read would wait for a writer for ever) or a folder where the file
// should be: an error, settings start empty, and it is neither renamed nor replaced.
TEST_F(SettingsTest, AFifoOrAFolderAtTheSettingsPathIsRefusedAndLeftAlone) {
    for (bool fifo : {true, false}) {
        errors.clear();
        // Clears what the round before left, FIFO or folder; on the first round there is nothing
        // to remove, which is no error.
        std::filesystem::remove_all(file());
        if (fifo)
            ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
        else
            std::filesystem::create_directory(file());
        Reopen();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(fifo ? "is not a regular file" : "is a folder"), std::string::npos)
            << errors[0];
        Settings::SetInt("k", 1);
        // Renaming a finished file over a FIFO would succeed and destroy it, so the save itself
        // has to refuse.
        EXPECT_FALSE(Settings::Save());
        EXPECT_EQ(std::filesystem::is_fifo(file()), fifo);
        EXPECT_EQ(std::filesystem::is_directory(file()), !fifo);
        EXPECT_FALSE(std::filesystem::exists(tempDir / "settings.json.corrupt"));
    }
}

// A file that is there but cannot be read holds the player's choices: no save replaces it.
TEST_F(SettingsTest, AFileThatCouldNotBeReadIsNeverSavedOver) {
    std::ofstream(file()) << R"({"optionvalu": 3})";
    std::filesystem::resize_file(file(), kMaxContentFileBytes + 1);  // sparse: too large to read
    Reopen();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("are not saved over it"), std::string::npos) << errors[0];
    Settings::SetInt("optionvalu", 5);
    EXPECT_FALSE(Settings::Save());
    EXPECT_EQ(errors.size(), 1u) << "the refusal was said once, when the file was read";
    EXPECT_EQ(std::filesystem::file_size(file()), kMaxContentFileBytes + 1);
    std::string start(17, ' ');
    std::ifstream(file()).read(start.data(), 17);
    EXPECT_EQ(start, R"({"optionvalu": 3})");
    // Once the file is readable again, saving works again.
    std::ofstream(file()) << R"({"optionvalu": 3})";
    Reopen();
    Settings::SetInt("optionvalu", 5);
    EXPECT_TRUE(Settings::Save());
}

// Saves killed part way leave their temporary file; the next start removes those of ours
// that are stale, and nothing else.
TEST_F(SettingsTest, StaleTemporariesOfCutSavesAreRemovedAtTheNextStart) {
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    struct Case {
        const char* name;
        bool stale, removed;
    } cases[] = {
        {"settings.json.Ab12Cd", true, true},
        {"settings.json.Zz99Yy", false, false},  // another process may be saving right now
        {"settings.json.corrupt", true, false},  // a file set aside, kept for the player
        {"settings.json.Ab12Cd7", true, false},
        {"settings.json.Ab-2Cd", true, false},
        {"other.json.Ab12Cd", true, false},
    };
    for (const Case& c : cases) {
        std::ofstream(tempDir / c.name) << "{";
        if (c.stale) std::filesystem::last_write_time(tempDir / c.name, old);
    }
    Reopen();
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(tempDir / c.name), !c.removed) << c.name;
}

TEST_F(SettingsTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
    Settings::SetInt("k", 1);
    ASSERT_TRUE(Settings::Save());
    std::string before = Read(file());
    // A disk that takes 8 more bytes: the new file cannot be written whole.
    Settings::SetInt("k", 2);
    bool saved = false;
    {
        testing_support::FileSizeLimit full(8);
        saved = Settings::Save();
    }
    EXPECT_FALSE(saved);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("File too large"), std::string::npos) << errors.back();
    EXPECT_EQ(Read(file()), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tempDir), {}), 1)
        << "no temporary file is left behind";
}

// Two processes saving at once: every read of the file finds one whole save or the other,
// never an empty or mixed file, and no temporary file is left.
TEST_F(SettingsTest, TwoProcessesSavingAtOnceNeverLeaveABrokenFile) {
    Settings::SetInt("writer", 0);
    ASSERT_TRUE(Settings::Save());
    std::vector<pid_t> writers;
    for (int w = 1; w <= 2; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it never returns into the test runner or runs the
        // parent's cleanup. Its exit status is the only result it passes back: 1 as soon as one
        // save fails.
        if (pid == 0) {
            SettingsStore store;
            store.Open(file());
            for (int i = 0; i < 60; ++i) {
                store.Set("writer", w);
                // Big enough that writing it takes a while: saves overlap.
                store.Set("padding", std::string(static_cast<size_t>(100000 * w), 'x'));
                if (!store.Save()) _exit(1);
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    int broken = 0, reads = 0, failedSaves = 0;
    // Reads go on for as long as a writer is left, and at least one read takes place. WNOHANG
    // keeps waitpid from blocking, so the reads overlap the saves.
    for (size_t done = 0; done < writers.size();) {
        for (pid_t& pid : writers) {
            int status = 0;
            // A pid is set to 0 once its writer is collected. It must be skipped from then on,
            // because waitpid(0) would wait for any child in the process group.
            if (pid == 0 || waitpid(pid, &status, WNOHANG) != pid) continue;
            // A writer killed by a signal counts as failed too; WEXITSTATUS means something only
            // after a normal exit.
            failedSaves += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            pid = 0;
            ++done;
        }
        SettingsStore reader;
        errors.clear();
        reader.Open(file());
        ++reads;
        if (!errors.empty()) ++broken;
        // A broken read would move the file aside; removing that copy leaves the folder count at
        // the end to speak of temporary files alone.
        std::filesystem::remove(tempDir / "settings.json.corrupt");
    }
    EXPECT_EQ(failedSaves, 0) << "a save failed because the other one took its file";
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tempDir), {}), 1);
}

TEST(SettingsFile, DefaultLivesInTheXdgConfigFolder) {
    // Copied into a string, since the setenv calls below may invalidate the pointer getenv
    // returned.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(SettingsStore::DefaultFile(), "/tmp/xdg-test/throttle/settings.json");
    // A relative XDG_CONFIG_HOME does not count, so the path falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(SettingsStore::DefaultFile(), "/home/player/.config/throttle/settings.json");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", home.c_str(), 1);
}

}  // namespace
