#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <csignal>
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

namespace {

// A process of another user that takes flock on a file and holds it until
// the object goes (the child only makes system calls).
struct LockHolder {
  pid_t pid = -1;
  // ok: the lock was taken; lock_file_open: the writers' lock file could be
  // opened by that user.
  bool ok = false, lock_file_open = true;
  LockHolder(uid_t uid, const std::string &path, int how, const std::string &lock_file) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      (void)close(p[0]);
      char r[2] = {0, 1};
      if (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
          setresuid(uid, uid, uid) == 0) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        r[0] = fd >= 0 && flock(fd, how) == 0 ? 1 : 0;
        r[1] = open(lock_file.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 1 : 0;
      }
      (void)!write(p[1], r, 2);
      for (;;)
        pause();
    }
    (void)close(p[1]);
    char r[2] = {0, 1};
    if (read(p[0], r, 2) == 2) {
      ok = r[0] == 1;
      lock_file_open = r[1] == 1;
    }
    (void)close(p[0]);
  }
  ~LockHolder() {
    if (pid > 0) {
      (void)kill(pid, SIGKILL);
      (void)waitpid(pid, nullptr, 0);
    }
  }
};

// fn as the user, given at most 20 s (a process stuck on a lock is killed
// and counts as 99).
int as_user_bounded(uid_t uid, std::vector<gid_t> groups, const std::function<int()> &fn) {
  return as_user(uid, std::move(groups), [&] {
    alarm(20);
    return fn();
  });
}

} // namespace

// Anyone may read the settings file, and flock works on a read-only
// descriptor: a user outside the managers' group (uid 4001) who sits in
// flock on it holds up no one. Root's and a manager's reads and writes,
// and other users' reads, all go through; the user cannot open the
// writers' lock.
TEST(Settings, NoOneOutsideTheManagersCanStallReadersOrWriters) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  ManagersGroup group;
  Sandbox sb;
  ASSERT_EQ(chmod(sb.root.c_str(), 0755), 0);
  std::string dir = sb.root + "/cfg";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string path = dir + "/setting.conf";
  ASSERT_EQ(setting_write(path, "appleyWithoutRoot=", "false", true), 0);
  struct stat st;
  ASSERT_EQ(stat(setting_lock_path(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, kManagers);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  for (int how : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(how == LOCK_EX ? "exclusive" : "shared");
    LockHolder holder(4001, path, how, setting_lock_path(path));
    ASSERT_TRUE(holder.ok);
    EXPECT_FALSE(holder.lock_file_open) << "the writers' lock is the managers' alone";
    const std::string tag = how == LOCK_EX ? "x" : "s";
    EXPECT_EQ(as_user_bounded(0, {}, [&] {
                if (setting_write(path, "root" + tag + "=", "1", true) != 0) return 1;
                return setting_read(path, "root" + tag + "=", SettingFlavour::Daemon) ==
                               std::string("1")
                           ? 0
                           : 2;
              }),
              0)
        << "root";
    EXPECT_EQ(as_user_bounded(1000, {kManagers}, [&] {
                if (setting_write(path, "manager" + tag + "=", "1", true) != 0) return 1;
                return setting_read(path, "manager" + tag + "=", SettingFlavour::Gui) ==
                               std::string("1")
                           ? 0
                           : 2;
              }),
              0)
        << "a manager";
    EXPECT_EQ(as_user_bounded(4002, {4002}, [&] {
                return setting_read(path, "root" + tag + "=", SettingFlavour::Gui) ==
                               std::string("1")
                           ? 0
                           : 1;
              }),
              0)
        << "another user's desktop program";
  }
  std::string content;
  ASSERT_EQ(lm_read_file(path, content), 0);
  EXPECT_EQ(content, "appleyWithoutRoot=false\nrootx=1\nmanagerx=1\nroots=1\nmanagers=1\n");
}

// Readers outside the managers' group read without a lock while a manager
// rewrites the file in place, growing and shrinking it: every reading is
// one whole version of the file.
TEST(Settings, ReadersWithoutTheLockNeverSeeAHalfWrittenFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  ManagersGroup group;
  Sandbox sb;
  ASSERT_EQ(chmod(sb.root.c_str(), 0755), 0);
  std::string dir = sb.root + "/cfg";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string path = dir + "/setting.conf";
  const std::string long_value(3000, 'p');
  ASSERT_EQ(setting_write(path, "curProfile=", "", true), 0);
  ASSERT_EQ(setting_write(path, "savelog=", "true", true), 0);
  pid_t writer = fork();
  if (writer == 0)
    _exit(as_user(1000, {kManagers}, [&] {
      for (int i = 0; i < 300; ++i)
        if (setting_write(path, "curProfile=", i % 2 ? "" : long_value, false) != 0) return 1;
      return 0;
    }));
  EXPECT_EQ(as_user_bounded(4002, {4002}, [&] {
              for (int i = 0; i < 1500; ++i) {
                auto cur = setting_read(path, "curProfile=", SettingFlavour::Gui);
                auto log = setting_read(path, "savelog=", SettingFlavour::Gui);
                if (!cur || (!cur->empty() && *cur != long_value)) return 1;
                if (log != std::string("true")) return 2;
              }
              return 0;
            }),
            0);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The daemon's lock-down of an old world-writable settings file: a new
// file takes its place, so a write descriptor another user (uid 4001)
// opened before writes nowhere; what that file said about
// appleyWithoutRoot cannot be trusted and goes back to false; the rest is
// kept byte for byte.
TEST(Settings, LockDownReplacesTheFileSoOldWritersWriteNowhere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  ManagersGroup group;
  Sandbox sb;
  ASSERT_EQ(chmod(sb.root.c_str(), 0755), 0);
  std::string dir = sb.root + "/cfg";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string path = dir + "/setting.conf";
  const std::string before = "curProfile=caf\xe9 \x01\nappleyWithoutRoot=true\nrf=1\n";
  {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    ASSERT_EQ(fchmod(fd, 0666), 0);
    (void)close(fd);
  }
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t user = fork();
  if (user == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(4001, 4001, 4001) != 0 ||
        setresuid(4001, 4001, 4001) != 0)
      _exit(90);
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    char r = fd >= 0 ? 1 : 0;
    (void)!write(ready[1], &r, 1);
    if (read(go[0], &r, 1) != 1) _exit(91);
    const char line[] = "appleyWithoutRoot=true\n";
    if (ftruncate(fd, 0) != 0) _exit(92);
    _exit(pwrite(fd, line, sizeof line - 1, 0) == sizeof line - 1 ? 0 : 93);
  }
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  ASSERT_EQ(r, 1) << "the user could not open the old file for writing";

  bool reset = false;
  ASSERT_EQ(lm_secure_settings_file(path, &reset), 0);
  EXPECT_TRUE(reset);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, kManagers);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_TRUE(lm_settings_file_trusted(path));

  // Now the user writes through the descriptor opened before.
  ASSERT_EQ(write(go[1], &r, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(user, &status, 0), user);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the old file took the write";
  std::string content;
  ASSERT_EQ(lm_read_file(path, content), 0);
  EXPECT_EQ(content, "curProfile=caf\xe9 \x01\nappleyWithoutRoot=false\nrf=1\n");
  EXPECT_EQ(setting_read(path, KEY_APPLY_WITHOUT_ROOT, SettingFlavour::Daemon),
            std::string("false"));

  // A file that is already as it should be is left alone (same file).
  const ino_t ino = st.st_ino;
  ASSERT_EQ(lm_secure_settings_file(path, &reset), 0);
  EXPECT_FALSE(reset);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, ino);
  for (int fd : {ready[0], ready[1], go[0], go[1]})
    (void)close(fd);
}
