#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "common/fileutil.h"
#include "common/settings.h"
#include "support/sandbox.h"

TEST(Settings, ReadTakesTheFirstLineStartingWithTheKey) {
  struct Case {
    const char *content, *key;
    bool found;
    const char *daemon_value, *gui_value;
  } cases[] = {
      {"curProfile=office\nrf=1\n", "rf=", true, "1", "1"},
      {"curProfile=office\n", "rf=", false, "", ""},
      {"", "rf=", false, "", ""},
      // A key inside a value (a profile or network name) is not that key.
      {"curProfile=surf=1\nrf=0\n", "rf=", true, "0", "0"},
      {"curProfile=surf=1\n", "rf=", false, "", ""},
      {"curProfile=appleyWithoutRoot=true\n", "appleyWithoutRoot=", false, "", ""},
      {"xxsavelog=true\n", "savelog=", false, "", ""},
      {"curProfile=\n", "curProfile=", true, "", ""},
      {"a=1\na=2\n", "a=", true, "1", "1"},
      {"rf=1", "rf=", true, "1", "1"}, // no final line break
  };
  for (const auto &c : cases) {
    auto d = setting_parse(c.content, c.key, SettingFlavour::Daemon);
    auto g = setting_parse(c.content, c.key, SettingFlavour::Gui);
    EXPECT_EQ(d.has_value(), c.found) << c.content;
    EXPECT_EQ(g.has_value(), c.found) << c.content;
    if (d) {
      EXPECT_EQ(*d, c.daemon_value) << c.content;
    }
    if (g) {
      EXPECT_EQ(*g, c.gui_value) << c.content;
    }
  }
}

TEST(Settings, WriteReplacesEveryLineStartingWithTheKeyOrAppends) {
  struct Case {
    const char *content, *key, *value, *want;
  } cases[] = {
      {"rf=0\ncurProfile=a\n", "curProfile=", "b", "rf=0\ncurProfile=b\n"},
      {"rf=0\n", "curProfile=", "b", "rf=0\ncurProfile=b\n"},
      {"", "rf=", "1", "rf=1\n"},
      {"a=1\nx\na=2\n", "a=", "3", "a=3\nx\na=3\n"},
      {"curProfile=office\n", "curProfile=", "", "curProfile=\n"},
      {"rf=0", "savelog=", "true", "rf=0\nsavelog=true\n"},
      // Lines that only hold the key inside a value stay as they are.
      {"curProfile=surf=1\nrf=0\n", "rf=", "1", "curProfile=surf=1\nrf=1\n"},
      {"curProfile=surf=1\n", "rf=", "1", "curProfile=surf=1\nrf=1\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(setting_replace(c.content, c.key, c.value), c.want) << c.content;
}

TEST(Settings, LongValuesAreNeverCut) {
  std::string name(127, 'p');
  std::string content = "rf=0\n" + std::string(2000, 'z') + "=long\n";
  std::string out = setting_replace(content, "curProfile=", name);
  auto v = setting_parse(out, "curProfile=", SettingFlavour::Daemon);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, name);
  EXPECT_NE(out.find(std::string(2000, 'z') + "=long\n"), std::string::npos);
}

TEST(Settings, FileFlavours) {
  Sandbox sb;
  std::string path = sb.root + "/setting.conf";
  // Daemon flavour: a missing file stays missing.
  EXPECT_EQ(setting_write(path, "rf=", "1", false), 0);
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);
  EXPECT_FALSE(setting_read(path, "allowLocpop=", SettingFlavour::Gui));
  // GUI flavour creates it, mode 0666 whatever the umask.
  mode_t old = umask(022);
  EXPECT_EQ(setting_write(path, "rf=", "1", true), 0);
  umask(old);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_EQ(setting_write(path, "curProfile=", "", false), 0);
  std::string content;
  ASSERT_EQ(lm_read_file(path, content), 0);
  EXPECT_EQ(content, "rf=1\ncurProfile=\n");
  auto v = setting_read(path, "curProfile=", SettingFlavour::Daemon);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "");
}
