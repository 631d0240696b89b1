/*
 * Tests the profile archive: writing chosen profiles to a file, reading and parsing them back,
 * refusing malformed bytes, and picking a free name by appending a tail. The layout the tests rely
 * on is an 8-byte header (version word, then count word), one 128-byte NUL-padded name per
 * profile, then each 8376-byte record in order. Writes are checked to replace the target only once
 * complete, leaving at most a hidden owner-only temporary file after a crash. Failures are
 * provoked in a forked child under a file-size limit, so the parent can inspect what the write
 * left behind.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "common/archive.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "support/sandbox.h"

namespace {

// A record whose every byte says which profile it is, with a real name.
LocationProfile Pattern(const std::string &name, uint8_t fill) {
  LocationProfile p;
  // Filling every byte, padding included, lets memcmp compare whole records exactly; FormatVersion
  // is then set because the parser refuses records of any other format.
  memset(&p, fill, sizeof p);
  p.FormatVersion = LM_FORMAT_VERSION;
  lm_set_text(p.ProfileName, name);
  return p;
}

std::vector<LocationProfile> Three() {
  return {Pattern("Office", 0x11), Pattern("Home", 0x22), Pattern("Airport", 0x33)};
}

// Returns an empty list when the directory cannot be opened; leaving out "." and ".." lets a test
// compare against exactly the files it expects, so stray temporaries show up.
std::vector<std::string> DirEntries(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
  closedir(d);
  return out;
}

// Yields 0 when stat fails, so a missing file never matches an expected mode; the mask keeps
// permission and special bits and drops the file-type bits.
mode_t ModeOf(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::string Slurp(const std::string &path) {
  std::string s;
  (void)lm_read_file(path, s);
  return s;
}

// Runs `body` in a child whose files may not grow beyond `limit` bytes;
// returns the child's wait status.
int InChildWithFileLimit(rlim_t limit, bool ignore_sigxfsz, const std::function<int()> &body) {
  pid_t pid = fork();
  if (pid == 0) {
    // Soft and hard limits are both set; a write past the limit either raises SIGXFSZ, which kills
    // the child by default, or, with the signal ignored, fails with EFBIG.
    rlimit rl{limit, limit};
    (void)setrlimit(RLIMIT_FSIZE, &rl);
    if (ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
    // _exit skips atexit handlers and stdio flushing, so the child does not run test-framework
    // shutdown; only the low 8 bits of body's result reach the parent.
    _exit(body());
  }
  int status = 0;
  (void)waitpid(pid, &status, 0);
  return status;
}

// An empty folder of its own inside the sandbox (which holds other files).
std::string Folder(const Sandbox &sb, const std::string &name = "/out") {
  const std::string dir = sb.path(name);
  (void)lm_make_dirs(dir, 0755);
  return dir;
}

} // namespace

TEST(Archive, ExportOfTwoOfFiveProfiles) {
  Sandbox sb;
  const std::string dir = Folder(sb);
  std::vector<LocationProfile> five = {Pattern("A", 1), Pattern("B", 2), Pattern("C", 3),
                                       Pattern("D", 4), Pattern("E", 5)};
  const std::string path = dir + "/export.kqz";
  // With a zero umask a mode taken only from the creation request could come out world-readable,
  // so seeing 0600 shows the writer sets the mode itself.
  mode_t old = umask(0);
  std::string msg = lm_archive_write(path, {five[1], five[3]});
  umask(old);
  ASSERT_EQ(msg, "");
  const std::string bytes = Slurp(path);
  // 8 header bytes, 2 names of 128 and 2 records of 8376 make 17016 bytes.
  EXPECT_EQ(bytes.size(), 8u + 2 * 128 + 2 * 8376);
  EXPECT_EQ(ModeOf(path), 0600u); // keys inside: never world-readable, whatever the umask
  ArchiveHeader h;
  memcpy(&h, bytes.data(), sizeof h);
  EXPECT_EQ(h.Version, 68609u);
  EXPECT_EQ(h.Count, 2u);
  // names NUL-padded in their fields, then the records byte for byte
  EXPECT_EQ(std::string(bytes.data() + 8, 128), std::string("B") + std::string(127, '\0'));
  EXPECT_EQ(std::string(bytes.data() + 136, 128), std::string("D") + std::string(127, '\0'));
  EXPECT_EQ(memcmp(bytes.data() + 264, &five[1], 8376), 0);
  EXPECT_EQ(memcmp(bytes.data() + 264 + 8376, &five[3], 8376), 0);
  EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"export.kqz"});
}

TEST(Archive, ReadsBackEveryByteOfItsRecords) {
  Sandbox sb;
  const std::string path = sb.path("/a.kqz");
  auto three = Three();
  three[1].MacCount = 2;
  lm_set_text(three[1].MacEntries[1].Mac, "0011223344ff");
  ASSERT_EQ(lm_archive_write(path, three), "");
  ArchiveContent c;
  ASSERT_EQ(lm_archive_read(path, c), "");
  EXPECT_EQ(c.names, (std::vector<std::string>{"Office", "Home", "Airport"}));
  ASSERT_EQ(c.records.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(memcmp(&c.records[i], &three[i], sizeof three[i]), 0) << i;
}

TEST(Archive, ReplacesAnOldFileWholeAndTightensItsMode) {
  Sandbox sb;
  // The old file is far longer than the new archive, so exact equality of contents shows it was
  // replaced whole rather than overwritten in place with its tail left over.
  const std::string path = sb.write("/out/old.kqz", std::string(100000, 'x'), 0666);
  ASSERT_EQ(lm_archive_write(path, Three()), "");
  EXPECT_EQ(Slurp(path), lm_archive_bytes(Three()));
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(DirEntries(sb.path("/out")), std::vector<std::string>{"old.kqz"});
}

TEST(Archive, FolderThatTakesNoFileIsACreationError) {
  Sandbox sb;
  const std::string path = sb.path("/missing/dir/a.kqz");
  EXPECT_EQ(lm_archive_write(path, Three()), "Error in creating file: " + path);
}

TEST(Archive, FailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
  Sandbox sb;
  const std::string path = sb.write("/out/keep.kqz", "old archive", 0600);
  // The disk "fills" after 4000 bytes: write() fails with EFBIG.
  int status = InChildWithFileLimit(4000, true, [&] {
    return lm_archive_write(path, Three()) == "error in writing to file:" + path ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "message";
  EXPECT_EQ(Slurp(path), "old archive");
  EXPECT_EQ(DirEntries(sb.path("/out")), std::vector<std::string>{"keep.kqz"});
}

TEST(Archive, CrashMidWriteNeverLeavesAPartialArchive) {
  Sandbox sb;
  for (bool had_old : {true, false}) {
    SCOPED_TRACE(had_old ? "replacing an archive" : "new archive");
    const std::string dir = Folder(sb, had_old ? "/old" : "/new");
    const std::string path = dir + "/crash.kqz";
    // sb.write takes a path below the sandbox root, hence the root prefix is cut off.
    if (had_old) (void)sb.write(path.substr(sb.root.size()), "old archive", 0600);
    // SIGXFSZ kills the writer in the middle of its write, as a crash would.
    int status = InChildWithFileLimit(4000, false, [&] {
      (void)lm_archive_write(path, Three());
      return 0;
    });
    // SIGXFSZ is not ignored here, so its default action ends the child as an abrupt crash would.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    if (had_old)
      EXPECT_EQ(Slurp(path), "old archive");
    else
      EXPECT_EQ(access(path.c_str(), F_OK), -1);
    // What the crash left is a hidden temporary file, readable by its owner only.
    for (const auto &name : DirEntries(dir)) {
      if (name == "crash.kqz") continue;
      // rfind with start position 0 only matches at the beginning, so this checks that the name
      // starts with ".crash.kqz.".
      EXPECT_EQ(name.rfind(".crash.kqz.", 0), 0u) << name;
      EXPECT_EQ(ModeOf(dir + "/" + name), 0600u) << name;
    }
  }
}

TEST(Archive, HostileArchivesAreRefusedWithAMessage) {
  const std::string good = lm_archive_bytes(Three()); // 8 + 3*128 + 3*8376
  const std::string f = "/tmp/x.kqz";
  // Overwrites one 4-byte word of the good archive in native byte order: offset 0 is the version,
  // 4 the count.
  auto with_word = [&](size_t at, uint32_t v) {
    std::string b = good;
    memcpy(b.data() + at, &v, 4);
    return b;
  };
  std::string unterminated = good;
  // The second name's field begins at 8 + 128 and is filled with no NUL left in it.
  memset(unterminated.data() + 8 + 128, 'N', 128); // second name fills its field
  const std::string names_at = "Error in reading file: " + f + ": ";
  // Worked case for "count 64, file holds 3": names then take 64 * 128 = 8192 bytes, so records
  // start at 8200; the remaining 25520 - 8200 = 17320 bytes hold two full records (16752) and 568
  // bytes, so the file ends inside profile 3.
  struct Case {
    const char *what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty file", "", names_at + "the file ends inside its header."},
      {"version only", good.substr(0, 4), names_at + "the file ends inside its header."},
      {"header cut", good.substr(0, 7), names_at + "the file ends inside its header."},
      {"wrong version", with_word(0, 1), f + " Version is 1 is incorrect Version : 68609"},
      {"zero version", std::string(8, '\0'), f + " Version is 0 is incorrect Version : 68609"},
      {"huge count", with_word(4, 0xFFFFFFFFu),
       names_at + "it claims to hold 4294967295 profiles; an archive holds at most 64."},
      {"count 65", with_word(4, 65),
       names_at + "it claims to hold 65 profiles; an archive holds at most 64."},
      {"count 64, file holds 3", with_word(4, 64),
       names_at + "the file ends inside profile 3 of 64."},
      {"no names", good.substr(0, 8), names_at + "the file ends inside the profile names."},
      {"inside a name", good.substr(0, 8 + 128 + 5),
       names_at + "the file ends inside the profile names."},
      {"last name cut", good.substr(0, 8 + 3 * 128 - 1),
       names_at + "the file ends inside the profile names."},
      {"no records", good.substr(0, 8 + 3 * 128),
       names_at + "the file ends inside profile 1 of 3."},
      {"inside the first record", good.substr(0, 8 + 3 * 128 + 4000),
       names_at + "the file ends inside profile 1 of 3."},
      {"last record one byte short", good.substr(0, good.size() - 1),
       names_at + "the file ends inside profile 3 of 3."},
      {"unterminated name", unterminated, names_at + "the name of profile 2 has no terminator."},
      // Count smaller than the data: the records would be read from inside
      // the names.
      {"count 2, file holds 3", with_word(4, 2),
       names_at + "the file holds more than its 2 profiles."},
      {"count 1, file holds 3", with_word(4, 1),
       names_at + "the file holds more than its 1 profile."},
      {"count 0, file holds 3", with_word(4, 0),
       names_at + "the file holds more than its 0 profiles."},
      {"bytes behind the last record", good + "trailing",
       names_at + "the file holds more than its 3 profiles."},
      {"a record of another format", with_word(8 + 3 * 128 + 2 * 8376, 0x00010B01),
       names_at + "profile 3 is of format 68353, not 68609."},
      {"a record without a format", with_word(8 + 3 * 128, 0),
       names_at + "profile 1 is of format 0, not 68609."},
  };
  for (const auto &c : cases) {
    ArchiveContent out;
    // The output is seeded with a stale name so that each refusal is also seen to leave both names
    // and records empty.
    out.names = {"stale"};
    EXPECT_EQ(lm_archive_parse(c.bytes, f, out), c.message) << c.what;
    EXPECT_TRUE(out.names.empty() && out.records.empty()) << c.what;
  }
}

TEST(Archive, AcceptsAnEmptyArchive) {
  ArchiveContent out;
  // An archive of no profiles is just the 8-byte header with a count of 0.
  EXPECT_EQ(lm_archive_parse(lm_archive_bytes({}), "e.kqz", out), "");
  EXPECT_TRUE(out.names.empty());
}

TEST(Archive, ReadsOnlyRegularFilesAndAtMostAFullArchive) {
  Sandbox sb;
  ArchiveContent out;
  const std::string missing = sb.path("/none.kqz");
  EXPECT_EQ(lm_archive_read(missing, out), "Error in opening file: " + missing);
  // A directory is refused at opening, the same as a missing file.
  EXPECT_EQ(lm_archive_read(sb.root, out), "Error in opening file: " + sb.root);
  const std::string fifo = sb.path("/fifo.kqz");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(lm_archive_read(fifo, out), "Error in opening file: " + fifo); // no hang
  // A full 64-profile archive is read; followed by 4 MB of junk it is
  // refused (the junk is not read).
  std::vector<LocationProfile> many;
  for (int i = 0; i < 64; ++i)
    many.push_back(Pattern("P" + std::to_string(i), uint8_t(i)));
  const std::string full = sb.write("/full.kqz", lm_archive_bytes(many));
  EXPECT_EQ(lm_archive_read(full, out), "");
  EXPECT_EQ(out.records.size(), 64u);
  EXPECT_EQ(out.names.back(), "P63");
  // A full 64-profile archive is 8 + 64 * 128 + 64 * 8376 = 544264 bytes; anything beyond it is
  // reported as extra profiles.
  const std::string big = sb.write("/big.kqz", lm_archive_bytes(many) + std::string(4 << 20, 'j'));
  EXPECT_EQ(lm_archive_read(big, out),
            "Error in reading file: " + big + ": the file holds more than its 64 profiles.");
  // The previous successful read filled the output, so this shows a refusal clears it.
  EXPECT_TRUE(out.records.empty());
}

TEST(Archive, RenameAppendsTheTailWhileTheNameIsTaken) {
  // 120 characters leave room for one "_bak" tail (124) but not two (128), which is past the 127
  // characters a name field holds; n127 is the longest name that fits.
  const std::string n120(120, 'n'), n127(127, 's');
  struct Case {
    const char *what;
    std::string name, tail;
    std::set<std::string> taken;
    std::optional<std::string> want;
  } cases[] = {
      {"free name kept", "X", "_bak", {"Y"}, "X"},
      {"taken once", "X", "_bak", {"X"}, "X_bak"},
      {"taken twice", "X", "_bak", {"X", "X_bak"}, "X_bak_bak"},
      {"case matters", "x", "_bak", {"X"}, "x"},
      {"empty tail, free", "X", "", {"Y"}, "X"},
      {"empty tail, taken", "X", "", {"X"}, std::nullopt},
      {"127 characters fit", n120, "_bak", {n120}, n120 + "_bak"},
      {"128 characters refused", n120 + "_bak", "_bak", {n120 + "_bak"}, std::nullopt},
      {"second tail too long", n120, "_bak", {n120, n120 + "_bak"}, std::nullopt},
      {"127 free", n127, "_bak", {}, n127},
      {"longer than a field", n127 + "x", "_bak", {}, std::nullopt},
  };
  // 120 + 4 = 124 fits; 124 + 4 = 128 does not.
  cases[6].want = n120 + "_bak";
  // A result of nullopt means no free name of at most 127 characters exists, including the case of
  // an empty tail on a taken name, which could never become free.
  for (const auto &c : cases)
    EXPECT_EQ(lm_archive_rename(c.name, c.tail, c.taken), c.want) << c.what;
}
