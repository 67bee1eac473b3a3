// The configuration reply as the downloader's CConfigure reads it, without a
// server: the record's injected fetch answers the formatted text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "CConfigure.h"
#include "ConfigurationReply.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

namespace demoservices_test {
namespace {

using demoservices::ConfigurationFields;
using demoservices::FormatConfigurationReply;
using platform::FromUtf8;

// Gives each test a program folder under the environment root, registered as the module path, and
// a reset log singleton before any CConfigure is built.
class ConfigurationReplyTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before the module path points at program/setup inside it.
    std::filesystem::create_directories(env_.Root() + "/program");
    platform::SetModuleFilePathForTesting(FromUtf8(env_.Root() + "/program/setup"));
    env_.SetEnv("VORNIK_WINDOWS_VERSION", "10.0.19045");
    // The log singleton outlives each test, so it is detached from any report object here and
    // reset both here and in TearDown.
    CSingleUserLog::GetInstance()->SetReportObjForTesting(nullptr);
    CSingleUserLog::GetInstance()->ResetForTesting();
  }
  void TearDown() override {
    CSingleUserLog::GetInstance()->ResetForTesting();
    // An empty wide string undoes the module path set in SetUp.
    platform::SetModuleFilePathForTesting(L"");
  }

  // A record with ids 127 and 61 that has fetched and parsed the reply to
  // the query.
  std::unique_ptr<CConfigure> Read(const ConfigurationFields& fields, const std::string& query) {
    // The 1033 matches the LanguageId in the queries these tests pass.
    auto record = std::make_unique<CConfigure>(127, 1033, 61);
    const std::string body = FormatConfigurationReply(fields, query);
    // The fetcher ignores the requested address, copies the formatted body into *out and returns
    // 0. The body is captured by value so it stays alive inside the returned record.
    record->setFetcherForTesting([body](const std::string&, std::string* out) {
      *out = body;
      return 0;
    });
    // EXPECT rather than ASSERT, because gtest ASSERTs only work in functions returning void; the
    // fetch comes before the parse in every test here.
    EXPECT_EQ(record->getDownloadInfoXml(true, false), 1);
    EXPECT_TRUE(record->parseDownloadInfoXml());
    return record;
  }

  // Supplies Root() and SetEnv, which SetUp uses.
  testing_support::TestEnvironment env_;
};

// The name carries &, <, > and ' and the URL carries &, <, > and a double quote; each must come
// back as the same text after FromUtf8.
TEST_F(ConfigurationReplyTest, TextsWithMarkupCharactersArriveUnchanged) {
  ConfigurationFields fields;
  // A name is refused when it holds a double quote (it would end a quoted
  // argument), so the address carries that one.
  fields.softwareName =
      "Vornik <Lumaclear> & Co's \xc3\xa9"
      "dition";
  fields.downloadUrl = "https://127.0.0.1:4443/release/setup.exe?a=1&b=<2>&c=\"3\"";
  fields.md5 = "0123456789abcdef0123456789abcdef";
  fields.softwareVersion = "3.1.0.2";
  // 5000000000 is above the 32-bit limit of 2147483647, so the check on Filesize shows the value
  // is not truncated.
  fields.fileSize = 5000000000;
  const auto record = Read(fields, "LanguageId=1033&SoftWareID=127&SiteID=61");
  EXPECT_EQ(record->Software_name, FromUtf8(fields.softwareName));
  EXPECT_EQ(record->Download_url, FromUtf8(fields.downloadUrl));
  EXPECT_EQ(record->Download_url_list, std::vector<std::wstring>{FromUtf8(fields.downloadUrl)});
  EXPECT_EQ(record->Md5, FromUtf8(fields.md5));
  EXPECT_EQ(record->Software_version, L"3.1.0.2");
  EXPECT_EQ(record->Filesize, 5000000000);
}

// The record is filled with an extra address and digest before the fetch; an all-default reply
// with an empty query must leave both empty.
TEST_F(ConfigurationReplyTest, EmbeddedSecondAddressIsClearedSoNothingLeavesTheMachine) {
  auto record = std::make_unique<CConfigure>(127, 1033, 61);
  record->Extra_download_url = L"https://download.lumaclear.com/release/lumaclear_setup.exe";
  record->Md5_extra = L"ffffffffffffffffffffffffffffffff";
  const std::string body = FormatConfigurationReply(ConfigurationFields(), "");
  record->setFetcherForTesting([body](const std::string&, std::string* out) {
    *out = body;
    return 0;
  });
  // ASSERT here, since a TEST body returns void.
  ASSERT_EQ(record->getDownloadInfoXml(true, false), 1);
  ASSERT_TRUE(record->parseDownloadInfoXml());
  EXPECT_EQ(record->Extra_download_url, L"");
  EXPECT_EQ(record->Md5_extra, L"");
}

TEST_F(ConfigurationReplyTest, QueryIdsComeBackOnlyWhenTheyAreNumbers) {
  struct Case {
    const char* query;
    int32_t downloaderId;
    int32_t siteId;
  };
  // Ids replace the record's 127 and 61 only as plain numbers: "12a", an empty SiteID, "-4",
  // injected markup, and keys with extra letters such as XSoftWareID and SiteIDX all keep the
  // defaults. Key order does not matter, as the second case shows.
  const Case cases[] = {
      {"LanguageId=1033&SoftWareID=128&SiteID=62", 128, 62},
      {"SiteID=7&SoftWareID=9&package_type=5", 9, 7},
      {"LanguageId=1033&SoftWareID=12a&SiteID=", 127, 61},
      {"SoftWareID=1</Downloader_id><Md5>x&SiteID=-4", 127, 61},
      {"XSoftWareID=5&SiteIDX=6", 127, 61},
      {"", 127, 61},
  };
  for (const Case& c : cases) {
    // Each failure is labelled with its query.
    SCOPED_TRACE(c.query);
    const auto record = Read(ConfigurationFields(), c.query);
    EXPECT_EQ(record->Downloader_id, c.downloaderId);
    EXPECT_EQ(record->Site_id, c.siteId);
    // Md5 stays empty in every case, including the query that tries to smuggle in an Md5 element.
    EXPECT_EQ(record->Md5, L"");
  }
}

}  // namespace
}  // namespace demoservices_test
