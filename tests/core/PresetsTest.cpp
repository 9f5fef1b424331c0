// Presets: the file's text, the store, and files that must be ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/PrivateConfig.h"
#include "presets/Presets.h"

using namespace ulmaro;

namespace {

// Values hold a newline, quotes, a tab and a backslash, so saving and loading must escape them and
// read them back exactly.
const PresetSettings kPhotos = {
    {"replace", {{"find", "IMG_"}, {"with", "照片_"}}},
    {"number", {{"start", "1"}, {"memo", "line one\nline \"two\"\t\\"}}},
};

// A file written by hand into the folder.
void Put(const TempDir& d, const std::string& text) { d.WriteFile("presets.json", text, 0600); }

}  // namespace

TEST(Presets, SavedLoadedReplacedAndDeleted) {
  TempDir d;
  // The folder does not exist yet; Reload on it gives no problem and no names.
  const NativePath dir = d / "config/ulmaro";  // made on the first save
  PresetStore store(dir);
  store.Reload();
  EXPECT_TRUE(store.Problem().empty());
  EXPECT_TRUE(store.Names().empty());

  std::string error;
  ASSERT_TRUE(store.Save("照片", kPhotos, &error)) << error;
  ASSERT_TRUE(store.Save("b", {{"p", {{"k", "\xFF not UTF-8"}}}}, &error)) << error;
  ASSERT_TRUE(store.SaveLastUsed({{"p", {{"k", "last"}}}}, &error)) << error;
  // An empty preset name is refused.
  EXPECT_FALSE(store.Save("", kPhotos, &error));

  PresetStore again(dir);  // another window, reading the file
  again.Reload();
  EXPECT_TRUE(again.Problem().empty()) << again.Problem();
  // Names come back sorted by bytes: "b" is below the first UTF-8 byte of 照片.
  EXPECT_EQ(again.Names(), (std::vector<std::string>{"b", "照片"}));
  ASSERT_NE(again.Find("照片"), nullptr);
  EXPECT_EQ(*again.Find("照片"), kPhotos);
  EXPECT_EQ(again.Find("b")->at("p").at("k"), "\xFF not UTF-8");
  ASSERT_NE(again.LastUsed(), nullptr);
  EXPECT_EQ(again.LastUsed()->at("p").at("k"), "last");

  // Saving reads the file first: what the other store saved stays.
  ASSERT_TRUE(again.Save("照片", {{"p", {{"k", "new"}}}}, &error));
  // store saw "b" when it was saved and removes it. Its save reads the file first, so the 照片 value
  // that again wrote survives. A second remove of "b" fails.
  ASSERT_TRUE(store.Remove("b", &error)) << error;
  EXPECT_FALSE(store.Remove("b", &error));
  store.Reload();
  EXPECT_EQ(store.Names(), (std::vector<std::string>{"照片"}));
  EXPECT_EQ(store.Find("照片")->at("p").at("k"), "new");

  struct stat st;
  ASSERT_EQ(::stat((dir.bytes() + "/presets.json").c_str(), &st), 0);
  // The file is written with mode 0600 and the folder with mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Presets, DamagedFilesAreReportedAndIgnored) {
  // good is one preset with no last-used settings. head is the header line that a damaged body
  // follows.
  const std::string good = FormatPresets({{{"a", kPhotos}}, std::nullopt});
  const std::string head = "[\n{\"ulmaro\":\"presets\",\"version\":1},\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"not JSON", "garbage"},
      {"cut short", good.substr(0, good.size() - 4)},
      {"bad JSON on a line", head + "{\"preset\":\"a\"\n]\n"},
      {"a number for a name", head + "{\"preset\":5}\n]\n"},
      {"an unknown field", head + "{\"preset\":\"a\",\"x\":\"y\"}\n]\n"},
      {"a setting outside a preset", head + "{\"page\":\"p\",\"key\":\"k\",\"value\":\"v\"}\n]\n"},
      {"a name twice", head + "{\"preset\":\"a\"},\n{\"preset\":\"a\"}\n]\n"},
      {"a missing comma", head + "{\"preset\":\"a\"}\n{\"preset\":\"b\"}\n]\n"},
      {"a later version", "[\n{\"ulmaro\":\"presets\",\"version\":2}\n]\n"},
      {"too large", head + std::string(kMaxPresetFileBytes, ' ') + "{\"preset\":\"a\"}\n]\n"},
  };
  for (const auto& c : cases) {
    TempDir d;
    Put(d, c.text);
    PresetStore store(d.native());
    store.Reload();
    EXPECT_FALSE(store.Problem().empty()) << c.what;
    EXPECT_TRUE(store.Names().empty()) << c.what;
    // A save replaces the damaged file with what it holds.
    std::string error;
    ASSERT_TRUE(store.Save("new", kPhotos, &error)) << c.what << ": " << error;
    store.Reload();
    EXPECT_TRUE(store.Problem().empty()) << c.what;
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"new"})) << c.what;
  }
  // Whitespace around lines, and line ends of either kind, are fine.
  std::string loose;
  // Each newline becomes two spaces, a CRLF and an empty line. The result must parse the same as
  // the original.
  for (const char ch : good) loose += ch == '\n' ? std::string("  \r\n\n") : std::string(1, ch);
  EXPECT_EQ(ParsePresets(loose, nullptr), ParsePresets(good, nullptr));
  ASSERT_TRUE(ParsePresets(good, nullptr));
}

TEST(Presets, LinksAndFifosAreNeitherReadNorWrittenThrough) {
  TempDir d;
  d.MakeDir("ulmaro");
  d.WriteFile("elsewhere.json", FormatPresets({{{"a", kPhotos}}, std::nullopt}), 0600);
  // presets.json is a link to a valid file elsewhere, and Reload must report a problem instead of
  // reading through it.
  ASSERT_EQ(::symlink((d / "elsewhere.json").c_str(), (d / "ulmaro/presets.json").c_str()), 0);
  PresetStore store(d / "ulmaro");
  store.Reload();
  EXPECT_NE(store.Problem(), "");
  EXPECT_TRUE(store.Names().empty());
  std::string error;
  ASSERT_TRUE(store.Save("b", kPhotos, &error)) << error;
  struct stat st;
  ASSERT_EQ(::lstat((d / "ulmaro/presets.json").c_str(), &st), 0);
  // The save wrote a new regular file in place of the link, and the file it pointed to is
  // unchanged.
  EXPECT_TRUE(S_ISREG(st.st_mode));  // the link itself was replaced
  EXPECT_EQ(d.ReadFile("elsewhere.json"), FormatPresets({{{"a", kPhotos}}, std::nullopt}));

  // A FIFO would block a plain open for reading.
  TempDir f;
  ASSERT_EQ(::mkfifo((f / "presets.json").c_str(), 0600), 0);
  PresetStore fifo(f.native());
  fifo.Reload();
  EXPECT_NE(fifo.Problem(), "");

  // The folder itself a link: not entered.
  TempDir l;
  l.MakeDir("real");
  l.WriteFile("real/presets.json", FormatPresets({{{"a", kPhotos}}, std::nullopt}), 0600);
  // With the folder itself a link, loading finds nothing, saving fails with an error, and the real
  // file is untouched.
  ASSERT_EQ(::symlink((l / "real").c_str(), (l / "ulmaro").c_str()), 0);
  PresetStore linked(l / "ulmaro");
  linked.Reload();
  EXPECT_TRUE(linked.Names().empty());
  EXPECT_NE(linked.Problem(), "");
  EXPECT_FALSE(linked.Save("b", kPhotos, &error));
  EXPECT_NE(error, "");
  EXPECT_EQ(l.ReadFile("real/presets.json"), FormatPresets({{{"a", kPhotos}}, std::nullopt}));
}

TEST(Presets, DefaultFolderFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(DefaultConfigDirectory(), NativePath("/x/conf/ulmaro"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  // A relative XDG_CONFIG_HOME is ignored, and the folder falls back to .config/ulmaro.
  EXPECT_TRUE(DefaultConfigDirectory().view().ends_with("/.config/ulmaro"));
  // The variable is restored to its earlier value, or unset if it was unset, so later tests see
  // the same environment.
  if (saved) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}
