#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <cstdlib>
#include <string>

#include "common/fileutil.h"
#include "common/rights.h"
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
  // GUI flavour creates it: root without a managers' group makes it 0644
  // whatever the umask (the other cases: Settings.FileModeAndGroup).
  lm_set_group_lookup([](const std::string &) { return std::nullopt; });
  mode_t old = umask(077);
  EXPECT_EQ(setting_write(path, "rf=", "1", true), 0);
  umask(old);
  lm_set_group_lookup(nullptr);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(setting_write(path, "curProfile=", "", false), 0);
  std::string content;
  ASSERT_EQ(lm_read_file(path, content), 0);
  EXPECT_EQ(content, "rf=1\ncurProfile=\n");
  auto v = setting_read(path, "curProfile=", SettingFlavour::Daemon);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "");
}

namespace {

constexpr gid_t kManagers = 4242;

// Runs fn in a child process with the given credentials; its exit code.
int as_user(uid_t uid, std::vector<gid_t> groups, const std::function<int()> &fn) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(groups.size(), groups.data()) != 0 || setresgid(uid, uid, uid) != 0 ||
        setresuid(uid, uid, uid) != 0)
      _exit(90);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

struct ManagersGroup {
  ManagersGroup() {
    lm_set_group_lookup([](const std::string &name) -> std::optional<gid_t> {
      if (name == "lumetra") return kManagers;
      return std::nullopt;
    });
  }
  ~ManagersGroup() { lm_set_group_lookup(nullptr); }
};

} // namespace

TEST(Settings, FileModeAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  ManagersGroup group;
  Sandbox sb;
  std::string path = sb.root + "/setting.conf";
  struct stat st;
  // Created by root: the managers' group may write it, nobody else.
  ASSERT_EQ(setting_write(path, "rf=", "1", true), 0);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_EQ(st.st_gid, kManagers);
  EXPECT_TRUE(lm_settings_file_trusted(path));
  // An old world-writable file loses the right for others on the next
  // rewrite and keeps its group.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chown(path.c_str(), 0, 77), 0);
  EXPECT_FALSE(lm_settings_file_trusted(path));
  ASSERT_EQ(setting_write(path, "curProfile=", "x", false), 0);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_EQ(st.st_gid, 77u);
  // The daemon's start-up brings it to root:managers 0664.
  ASSERT_EQ(lm_secure_settings_file(path), 0);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kManagers);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_TRUE(lm_settings_file_trusted(path));
  lm_set_group_lookup([](const std::string &) { return std::nullopt; });
  ASSERT_EQ(lm_secure_settings_file(path), 0);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(lm_secure_settings_file(sb.root + "/missing.conf"), 0);
}

// The installed layout: the folder is root's (0755), the file
// root:managers 0664. A manager's program rewrites the file in place;
// anyone else is refused and the file stays as it was.
TEST(Settings, ManagersWriteInPlaceOthersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  ManagersGroup group;
  Sandbox sb;
  ASSERT_EQ(chmod(sb.root.c_str(), 0755), 0);
  std::string dir = sb.root + "/cfg";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string path = dir + "/setting.conf";
  ASSERT_EQ(setting_write(path, "appleyWithoutRoot=", "false", true), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  int code = as_user(1000, {kManagers}, [&] {
    if (setting_write(path, "rf=", "1", true) != 0) return 1;
    return setting_write(path, "savelog=", "true", true) == 0 ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  std::string content;
  ASSERT_EQ(lm_read_file(path, content), 0);
  EXPECT_EQ(content, "appleyWithoutRoot=false\nrf=1\nsavelog=true\n");
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten in place";
  EXPECT_EQ(after.st_mode & 0777, 0664u);
  EXPECT_EQ(after.st_gid, kManagers);

  code = as_user(1001, {100}, [&] {
    return setting_write(path, "appleyWithoutRoot=", "true", true) == -1 && errno == EACCES ? 0
                                                                                          : 1;
  });
  EXPECT_EQ(code, 0) << "another user is refused";
  ASSERT_EQ(lm_read_file(path, content), 0);
  EXPECT_EQ(content, "appleyWithoutRoot=false\nrf=1\nsavelog=true\n");
  EXPECT_EQ(as_user(1001, {100}, [&] {
              return setting_read(path, "rf=", SettingFlavour::Gui) == std::string("1") ? 0 : 1;
            }),
            0)
      << "everyone may read";
}

// Writers of different keys at the same time lose nothing, whether they
// replace the file (root) or rewrite it in place (a manager).
TEST(Settings, ConcurrentWritersLoseNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  ManagersGroup group;
  Sandbox sb;
  ASSERT_EQ(chmod(sb.root.c_str(), 0755), 0);
  std::string path = sb.root + "/setting.conf";
  ASSERT_EQ(setting_write(path, "curProfile=", "", true), 0);
  auto writer = [&](const std::string &prefix) {
    for (int i = 0; i < 40; ++i)
      if (setting_write(path, prefix + std::to_string(i) + "=", "v", false) != 0) {
        fprintf(stderr, "%s%d: %s\n", prefix.c_str(), i, strerror(errno));
        return 1;
      }
    return 0;
  };
  pid_t root_writer = fork();
  if (root_writer == 0) _exit(writer("root"));
  EXPECT_EQ(as_user(1000, {kManagers}, [&] { return writer("manager"); }), 0);
  int status = 0;
  waitpid(root_writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const char *prefix : {"root", "manager"})
    for (int i = 0; i < 40; ++i) {
      std::string key = std::string(prefix) + std::to_string(i) + "=";
      EXPECT_EQ(setting_read(path, key, SettingFlavour::Daemon), std::string("v")) << key;
    }
}
