// Addresses as the log shows them: user information replaced, everything
// else as it was.
#include <gtest/gtest.h>

#include <string>

#include "RedactedUrl.h"

namespace {

TEST(RedactedUrlTest, UserInformationOfTheAuthorityIsHidden) {
  struct Case {
    const char* what;
    std::string url;
    std::string logged;
  } cases[] = {
      {"proxy with user and password", "http://user:pass@proxy.example:3128",
       "http://***:***@proxy.example:3128"},
      {"user only", "https://user@host.example/a.exe", "https://***@host.example/a.exe"},
      {"empty password", "http://user:@host:80/", "http://***:***@host:80/"},
      {"without a scheme", "user:pass@proxy.example:3128", "***:***@proxy.example:3128"},
      {"scheme-relative", "//user:pass@host/x", "//***:***@host/x"},
      {"another scheme", "socks5h://u:p@10.0.0.1:1080", "socks5h://***:***@10.0.0.1:1080"},
      {"an @ inside the password", "http://user:p@ss@host:3128", "http://***:***@host:3128"},
      {"a ':' only after the user", "http://user@host:3128", "http://***@host:3128"},
      {"IPv6 host", "http://user:pass@[2001:db8::1]:3128/", "http://***:***@[2001:db8::1]:3128/"},
      {"IPv6 host without user", "http://[2001:db8::1]:3128/", "http://[2001:db8::1]:3128/"},
      {"@ in the path", "https://host.example/users/@me/a.exe",
       "https://host.example/users/@me/a.exe"},
      {"@ in the query", "https://host.example/a.exe?mail=a@b.example",
       "https://host.example/a.exe?mail=a@b.example"},
      {"@ in the fragment", "https://host.example/#a@b", "https://host.example/#a@b"},
      {"@ in the path without a scheme", "host.example/a@b", "host.example/a@b"},
      {"no user information", "https://download.lumaclear.com/release/lumaclear_setup.exe",
       "https://download.lumaclear.com/release/lumaclear_setup.exe"},
      {"host and port only", "proxy.example:3128", "proxy.example:3128"},
      {"empty", "", ""},
      {"only an @", "@", "***@"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedactedUrl(c.url), c.logged) << c.what;
  }
}

TEST(RedactedUrlTest, WideAddressesComeOutAsUtf8) {
  EXPECT_EQ(RedactedUrl(std::wstring(L"https://j\u00f6rg:geheim@h\u00f6st.example/\u00e4")),
            "https://***:***@h\xc3\xb6st.example/\xc3\xa4");
  EXPECT_EQ(RedactedUrl(std::wstring()), "");
}

}  // namespace
