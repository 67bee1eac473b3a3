/*
 * Tests CDownLoadImpl::checkMD5 on a file in the test sandbox. It returns 1 only when the file's
 * digest equals the expected or the alternative string exactly, case included, and 0 otherwise. It
 * writes a record "<version>###<digest>" next to the file with ".db" appended, and it does so even
 * on a mismatch. A missing file is digested as empty input. A record path it cannot write does not
 * change the verdict. A stop request yields 0, leaves no record and is logged. The fixture's env_
 * provides the sandbox and log_ captures the log lines the tests check.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "DownLoadImpl.h"
#include "MD5.h"
#include "SuperviseFixture.h"
#include "platform/Encoding.h"
#include "support/TestEnvironment.h"

namespace supervise_test {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// The digest of empty input, which the missing-file test expects for a file that does not exist;
// the other tests use it as a value a real file does not match.
constexpr char kEmptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";

class CheckMd5Test : public ::testing::Test {
 protected:
  // Every test uses this one name; checkMD5 puts its record beside it with ".db" appended.
  std::string FilePath() const { return env_.Root() + "/lumaclear_setup.exe"; }
  std::wstring Wide(const std::string& text) const { return platform::FromUtf8(text); }
  // The default version 3.2.1 is the prefix the record tests expect before "###".
  int Check(const std::string& expected, const std::string& alternative,
            const std::string& version = "3.2.1") const {
    return CDownLoadImpl::checkMD5(Wide(FilePath()), Wide(expected), Wide(alternative),
                                   Wide(version));
  }

  testing_support::TestEnvironment env_;
  LogRecorder log_;
};

std::string Upper(std::string text) {
  // Each char goes through unsigned char because std::toupper with a negative char value is
  // undefined.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(CheckMd5Test, MatchesEitherExpectedDigestExactly) {
  // 3 * 1048576 + 17 = 3145745 bytes: several MiB with an uneven tail.
  const std::string bytes = Noise(3 * 1048576 + 17);
  WriteFile(FilePath(), bytes);
  const std::string digest = Md5OfText(bytes);
  const std::string other = Md5OfText("another build");
  struct Case {
    const char* name;
    std::string expected;
    std::string alternative;
    int result;
  };
  // Upper-case copies of the right digest in both slots give 0, so the comparison is
  // case-sensitive; empty expectations match nothing.
  const Case cases[] = {
      {"expected", digest, other, 1},    {"alternative", other, digest, 1},
      {"neither", other, "", 0},         {"upper case", Upper(digest), Upper(digest), 0},
      {"empty expectations", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, Check(c.expected, c.alternative));
  }
  // The log names the lower-case digest whatever the expectations were.
  EXPECT_TRUE(log_.Contains(" MD5 of file " + FilePath() + " is " + digest));
}

TEST_F(CheckMd5Test, RecordHoldsVersionAndDigestWithoutLineEnd) {
  WriteFile(FilePath(), "abc");
  // The expected record is far shorter than these 500 bytes, so the old content must be replaced,
  // not overwritten in place.
  WriteFile(FilePath() + ".db", std::string(500, 'x'));  // an older, longer record
  EXPECT_EQ(1, Check("900150983cd24fb0d6963f7d28e17f72", "", "3.2.1"));
  // The record ends right after the digest, with no line end.
  EXPECT_EQ("3.2.1###900150983cd24fb0d6963f7d28e17f72", ReadFile(FilePath() + ".db"));
}

TEST_F(CheckMd5Test, RecordIsWrittenAlsoOnMismatchWithVersionInUtf8) {
  WriteFile(FilePath(), "abc");
  // The version is given as UTF-8, widened by Wide, and must come back byte for byte in the
  // record.
  EXPECT_EQ(0, Check(kEmptyDigest, "", "4.0 \xc3\xa9t\xc3\xa9"));
  EXPECT_EQ("4.0 \xc3\xa9t\xc3\xa9###900150983cd24fb0d6963f7d28e17f72",
            ReadFile(FilePath() + ".db"));
}

TEST_F(CheckMd5Test, MissingFileIsDigestedAsEmptyInputAndStillRecorded) {
  // "0123" fails but the alternative, the empty-input digest, matches the absent file.
  EXPECT_EQ(1, Check("0123", kEmptyDigest));
  EXPECT_TRUE(log_.Contains(" MD5 of file " + FilePath() + " is " + kEmptyDigest));
  EXPECT_EQ(std::string("3.2.1###") + kEmptyDigest, ReadFile(FilePath() + ".db"));
}

TEST_F(CheckMd5Test, UnwritableRecordIsSkipped) {
  WriteFile(FilePath(), "abc");
  // A directory stands where the record file would go; the verdict is still 1 and the directory is
  // left as it was.
  std::filesystem::create_directories(FilePath() + ".db");  // a folder where the record goes
  EXPECT_EQ(1, Check("900150983cd24fb0d6963f7d28e17f72", ""));
  EXPECT_TRUE(std::filesystem::is_directory(FilePath() + ".db"));
}

// A check cut short by the installation's stop gives no verdict: it does not
// match, and it leaves no record that would condemn the package next time.
TEST_F(CheckMd5Test, AStoppedCheckMatchesNothingAndRecordsNothing) {
  const std::string bytes = Noise(2 * 1048576 + 5);
  WriteFile(FilePath(), bytes);
  platform::StopRequest stop;
  // The stop is raised before the call, so checkMD5 sees it at once.
  stop.Request();
  EXPECT_EQ(
      0, CDownLoadImpl::checkMD5(Wide(FilePath()), Wide(Md5OfText(bytes)), L"", L"3.2.1", &stop));
  EXPECT_FALSE(std::filesystem::exists(FilePath() + ".db"));
  EXPECT_TRUE(log_.Contains(" MD5 of file " + FilePath() + " stopped on request"));
}

}  // namespace
}  // namespace supervise_test
