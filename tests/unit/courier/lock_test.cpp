// The daemon's single-instance lock and the socket file next to it.
#include "bus_fixture.h"

#include <cerrno>
#include <fcntl.h>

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
  EXPECT_EQ(st.st_mode & 0777, 0644u);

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
