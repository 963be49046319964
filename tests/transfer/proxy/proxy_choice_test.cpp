#include "transfer/proxy/proxy_choice.h"

#include <gtest/gtest.h>

#include "store/keys.h"
#include "transfer/session/session_harness.h"

namespace pellmarsh {
namespace {

std::string Shown(const std::optional<Proxy>& proxy) {
  if (!proxy) {
    return "(none)";
  }
  const char* kinds[] = {"", " socks5", " socks5h"};
  return proxy->user + "|" + proxy->password + "|" + proxy->Name() +
         kinds[static_cast<int>(proxy->kind)];
}

TEST(ParseProxyTest, ReadsTheFormsCurlAccepts) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"proxy.example:3128", "||proxy.example:3128"},
      {"  proxy.example:3128 ", "||proxy.example:3128"},
      {"proxy.example", "||proxy.example:1080"},
      {"http://proxy.example:8080/", "||proxy.example:8080"},
      {"HTTP://me:se%3Acret@10.0.0.1:8080", "me|se:cret|10.0.0.1:8080"},
      {"http://me@proxy.example:8080", "me||proxy.example:8080"},
      {"http://[::1]:3128", "||[::1]:3128"},
      {"socks5://proxy.example:1080", "||proxy.example:1080 socks5"},
      {"SOCKS5H://me:p%40ss@[::1]", "me|p@ss|[::1]:1080 socks5h"},
      {"socks4://proxy.example:1080", "(none)"},
      {"https://proxy.example:443", "(none)"},
      {"proxy.example:0", "(none)"},
      {"proxy.example:65536", "(none)"},
      {"proxy.example:80x", "(none)"},
      {"http://:8080", "(none)"},
      {"", "(none)"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(Shown(ParseProxy(row.text)), row.expected) << row.text;
  }
}

TEST(NoProxyNamesTest, MatchesHostsAndTheirSubdomainsAsCurlDoes) {
  const struct {
    const char* list;
    const char* host;
    bool bypassed;
  } cases[] = {
      {"*", "anything.example", true},
      {"example.com", "example.com", true},
      {"example.com", "files.example.com", true},
      {".example.com", "files.example.com", true},
      {".example.com", "example.com", true},
      {"example.com", "badexample.com", false},
      {"Example.COM", "FILES.example.com", true},
      {"localhost, 10.0.0.1 ,intra", "10.0.0.1", true},
      {"localhost,10.0.0.1", "10.0.0.10", false},
      {"a.example b.example", "b.example", true},
      {"", "example.com", false},
      {",,", "example.com", false},
      {"example.com.", "example.com", true},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(NoProxyNames(row.list, row.host), row.bypassed)
        << "\"" << row.list << "\" for " << row.host;
  }
}

TEST(ProxyForTest, ChoosesFromTheSettingsOrTheEnvironment) {
  testing::FakeEnvironment environment;
  environment.variables = {{"http_proxy", "http://low:3128"},
                           {"HTTP_PROXY", "upper:3128"},
                           {"HTTPS_PROXY", "secure:3129"},
                           {"NO_PROXY", ".intra"},
                           {"ALL_PROXY", "socks5h://all:1080"}};
  const struct {
    const char* what;
    ProxyMode mode;
    const char* given;
    const char* url;
    const char* expected;
  } cases[] = {
      {"http takes the lower-case variable first", ProxyMode::kSystem, "", "http://a.example/f",
       "||low:3128"},
      {"https takes its own, in either case", ProxyMode::kSystem, "", "https://a.example/f",
       "||secure:3129"},
      {"no_proxy names the host", ProxyMode::kSystem, "", "http://files.intra/f", "(none)"},
      {"FTP goes through a SOCKS all_proxy", ProxyMode::kSystem, "", "ftp://a.example/f",
       "||all:1080 socks5h"},
      {"FTP never goes through an HTTP proxy", ProxyMode::kGiven, "given:8080", "ftp://a.example/f",
       "(none)"},
      {"FTP goes through a given SOCKS one", ProxyMode::kGiven, "socks5://given:1080",
       "ftp://a.example/f", "||given:1080 socks5"},
      {"a file never goes through one", ProxyMode::kGiven, "socks5://given:1080", "file:///tmp/f",
       "(none)"},
      {"no proxy", ProxyMode::kNone, "given:1", "http://a.example/f", "(none)"},
      {"the given one, whatever the environment says", ProxyMode::kGiven, "http://me:pw@given:8080",
       "http://files.intra/f", "me|pw|given:8080"},
      {"a given one left empty is none", ProxyMode::kGiven, "", "http://a.example/f", "(none)"},
  };
  for (const auto& row : cases) {
    Item settings;
    settings.SetPropEnum(setting::kProxyMode, row.mode);
    settings.SetProp(setting::kProxy, row.given);
    const ProxyChoice choice = ProxyFor(settings, *ParseUrlCopy(row.url), &environment);
    EXPECT_EQ(choice.error, "") << row.what;
    EXPECT_EQ(Shown(choice.proxy), row.expected) << row.what;
  }
}

TEST(ProxyForTest, AnUnreadableProxyFailsWithoutShowingItsText) {
  testing::FakeEnvironment environment;
  environment.variables = {{"https_proxy", "socks4://me:secret@p:1080"}};
  Item settings;
  ProxyChoice choice = ProxyFor(settings, *ParseUrlCopy("https://a.example/f"), &environment);
  EXPECT_EQ(choice.error,
            "The proxy in https_proxy has the scheme socks4://, which Pellmarsh cannot use: only "
            "http, socks5 and socks5h work.");
  settings.SetPropEnum(setting::kProxyMode, ProxyMode::kGiven);
  settings.SetProp(setting::kProxy, "socks5://me:secret@p:99999");
  choice = ProxyFor(settings, *ParseUrlCopy("ftp://a.example/f"), &environment);
  EXPECT_EQ(choice.error,
            "The proxy on the Defaults page is not host:port, http://user:password@host:port or "
            "socks5://user:password@host:port.");
  EXPECT_FALSE(choice.proxy);
}

}  // namespace
}  // namespace pellmarsh
