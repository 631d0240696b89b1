// The daemon's single-instance lock and the socket file next to it.
#include "bus_fixture.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>

using namespace bustest;

namespace {

// Runs fn in a forked child and returns its exit code.
template <class Fn> int in_child(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -100;
  return WEXITSTATUS(status);
}

} // namespace

TEST_F(BusServer, SecondDaemonIsRefusedWhileTheFirstRuns) {
  const std::string lock = dir.lock();
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u); // no one else can open, so no one else can lock it

  // The same process may ask again; a second server is refused.
  EXPECT_EQ(Com_LockServer(lock.c_str()), 0);
  EXPECT_EQ(Com_Initialize(0, lock.c_str(), test_handler, 0), -1);

  // Another process can take neither the lock nor the bus.
  EXPECT_EQ(in_child([&] { return Com_LockServer(lock.c_str()) == -1 && errno == EWOULDBLOCK; }),
            1);
  EXPECT_EQ(in_child([&] { return Com_Initialize(0, lock.c_str(), test_handler, 0) == -1; }), 1);

  // The running server still answers.
  std::vector<char> out;
  EXPECT_EQ(send(words({T_ECHO}), out, 4), 4);

  // Once it has left the bus, the lock is free again and the socket is gone.
  Com_Finalize();
  EXPECT_NE(stat((lock + ".sock").c_str(), &st), 0);
  EXPECT_EQ(in_child([&] { return Com_LockServer(lock.c_str()) == 0; }), 1);
  ASSERT_EQ(Com_Initialize(0, lock.c_str(), test_handler, 0), 0); // for TearDown
}

TEST(BusLock, StaleSocketIsReplacedButOtherFilesAreLeftAlone) {
  TempDir dir;
  const std::string lock = dir.lock(), sock = lock + ".sock";
  // A socket file left by a daemon that died.
  int s = raw_connect(lock);
  ASSERT_EQ(s, -1);
  s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, sock.c_str(), sizeof sa.sun_path - 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  (void)close(s);

  ASSERT_EQ(Com_Initialize(0, lock.c_str(), test_handler, 0), 0);
  std::vector<char> q = words({T_ECHO, 9});
  int32_t r[2] = {};
  EXPECT_EQ(SendandRetriveMsg(0, 2, 8, q.data(), 8, r), 8);
  EXPECT_EQ(r[1], 9);
  Com_Finalize();

  // A regular file in the socket's place is not removed.
  int f = open(sock.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(f, 0);
  (void)close(f);
  EXPECT_EQ(Com_Initialize(0, lock.c_str(), test_handler, 0), -1);
  struct stat st;
  ASSERT_EQ(stat(sock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  Com_Finalize();
}

TEST(BusLock, ServerNeedsAHandlerAndAWritableLockPath) {
  TempDir dir;
  EXPECT_EQ(Com_Initialize(0, dir.lock().c_str(), static_cast<CmdHandler>(nullptr), 0), -1);
  EXPECT_EQ(Com_Initialize(0, dir.lock().c_str(), nullptr, 0), -1);
  EXPECT_EQ(Com_Initialize(0, (dir.path + "/missing/lock.lm").c_str(), test_handler, 0), -1);
  std::string longpath = dir.path + "/" + std::string(120, 'x');
  EXPECT_EQ(Com_Initialize(0, longpath.c_str(), test_handler, 0), -1);
  Com_Finalize();
}

// A program that ends without leaving the bus still ends normally.
TEST(BusLock, ProcessExitWithoutFinalizeIsClean) {
  TempDir dir;
  auto exit_code = [](auto fn) {
    pid_t pid = fork();
    if (pid == 0) {
      fn();
      std::exit(7); // runs static destructors
    }
    int status = 0;
    (void)waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  };
  const std::string lock = dir.lock();
  EXPECT_EQ(exit_code([&] {
              if (Com_Initialize(0, lock.c_str(), test_handler, 0) != 0) std::exit(1);
              if (Com_Initialize(
                      1, lock.c_str(), [](const char *, int) {}, 0) != 0)
                std::exit(2);
            }),
            7);
}

// Another user (uid 4001, in no group of ours) who could open an older
// install's 0644 lock file sits in flock on it: a restarted daemon still
// starts, on a new lock file only it can open. The held descriptor locks
// nothing that counts any more.
TEST(BusLock, AnotherUserHoldingAnOldLockFileDoesNotKeepTheDaemonOut) {
  TempDir dir;
  const std::string lock = dir.lock();
  int f = open(lock.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(f, 0);
  ASSERT_EQ(fchmod(f, 0644), 0);
  (void)close(f);

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (setgroups(0, nullptr) != 0 || setgid(4001) != 0 || setuid(4001) != 0) _exit(1);
    int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    char ok = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 1 : 0;
    (void)!write(p[1], &ok, 1);
    for (;;)
      pause();
  }
  (void)close(p[1]);
  char ok = 0;
  ASSERT_EQ(read(p[0], &ok, 1), 1);
  (void)close(p[0]);
  ASSERT_EQ(ok, 1) << "the other user could not lock the old file";

  EXPECT_EQ(Com_Initialize(0, lock.c_str(), test_handler, 0), 0);
  struct stat st{};
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  std::vector<char> out;
  EXPECT_EQ(in_child([&] { return raw_connect(lock) >= 0; }), 1);
  Com_Finalize();
  (void)kill(pid, SIGKILL);
  (void)waitpid(pid, nullptr, 0);

  // The same old file while an older daemon answers on the socket next to
  // it: that daemon runs, so the file is left as it is and we stay out.
  TempDir dir2;
  const std::string lock2 = dir2.lock();
  ServerProcess older;
  ASSERT_TRUE(older.start(lock2));
  ASSERT_EQ(chmod(lock2.c_str(), 0644), 0);
  ASSERT_EQ(stat(lock2.c_str(), &st), 0);
  const ino_t ino = st.st_ino;
  EXPECT_EQ(in_child([&] { return Com_LockServer(lock2.c_str()) == -1 && errno == EWOULDBLOCK; }),
            1);
  ASSERT_EQ(stat(lock2.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, ino);
}
