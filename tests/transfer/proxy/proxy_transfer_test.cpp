#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "store/item_status.h"
#include "store/keys.h"
#include "support/ftp_server.h"
#include "support/loopback_socket.h"
#include "support/microsocks_server.h"
#include "support/nginx_server.h"
#include "support/random_bytes.h"
#include "support/scripted_server.h"
#include "support/test_certificates.h"
#include "support/tinyproxy_server.h"
#include "transfer/session/session_harness.h"

namespace pellmarsh {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Downloads through a real tinyproxy, from the test's nginx.
class ProxyTransferTest : public testing::SessionHarness {
 protected:
  static void SetUpTestSuite() {
    certificates_ = testing::TrustNewTestAuthority();
    ASSERT_TRUE(certificates_);
  }
  static void TearDownTestSuite() { certificates_.reset(); }

  void SetUp() override {
    testing::NginxServer::Options options;
    options.tlsCertificate = certificates_->valid().certificate;
    options.tlsKey = certificates_->valid().key;
    nginx_ = std::make_unique<testing::NginxServer>(options);
    ASSERT_TRUE(nginx_->Start());
    nginx_->AddFile("/a.bin", data_);
    // The certificate names neither this name nor the proxy's address alone:
    // a check against the proxy's name would fail where the origin's passes.
    resolver.names["proxy.test"] = {kLoopback, 0};
    // Only this side can look it up: a SOCKS proxy asked for it by name cannot.
    resolver.names["origin.test"] = {kLoopback, 0};
    resolver.names["localhost"] = {kLoopback, 0};
  }

  void UseProxy(const std::string& text) {
    Tree::Access access(tree);
    access.root().SetPropEnum(setting::kProxyMode, ProxyMode::kGiven);
    access.root().SetProp(setting::kProxy, text);
  }

  // One attempt of a fresh item for url.
  Item& Download(const std::string& url) {
    std::remove(dir.File("a.bin").c_str());
    Item& item = NewItem(url, dir.File("a.bin"));
    Attempt(item);
    return item;
  }

  ::testing::AssertionResult Complete(Item& item) {
    if (item.GetPropInt(key::kStatus) != kStatusComplete) {
      return ::testing::AssertionFailure() << item.GetProp(key::kLog);
    }
    if (testing::ReadFile(dir.File("a.bin")) != data_) {
      return ::testing::AssertionFailure() << "the file differs";
    }
    return ::testing::AssertionSuccess();
  }

  static inline std::unique_ptr<testing::TestCertificates> certificates_;
  const std::string data_ = testing::RandomBytes(2 << 20, 7);
  std::unique_ptr<testing::NginxServer> nginx_;
};

TEST_F(ProxyTransferTest, HttpGoesAsAnAbsoluteUrlAndHttpsThroughATunnel) {
  testing::TinyproxyServer proxy;
  ASSERT_TRUE(proxy.Start());
  UseProxy("http://proxy.test:" + std::to_string(proxy.port()));
  const struct {
    const char* what;
    std::string url;
    std::string sent;
  } cases[] = {
      {"http", nginx_->Url("/a.bin"), "Send Line: GET " + nginx_->Url("/a.bin") + " HTTP/1.0|"},
      {"https", nginx_->TlsUrl("/a.bin"),
       "Send Line: CONNECT localhost:" + std::to_string(nginx_->tlsPort()) + " HTTP/1.1|"},
  };
  for (const auto& row : cases) {
    Item& item = Download(row.url);
    ASSERT_TRUE(Complete(item)) << row.what;
    EXPECT_TRUE(
        Logged(item, "Connecting to proxy at 127.0.0.1, port " + std::to_string(proxy.port())))
        << row.what;
    EXPECT_TRUE(Logged(item, row.sent)) << row.what << ": " << item.GetProp(key::kLog);
  }
  EXPECT_NE(proxy.Log().find("CONNECT localhost:"), std::string::npos) << proxy.Log();
  EXPECT_NE(proxy.Log().find("GET " + nginx_->Url("/a.bin")), std::string::npos) << proxy.Log();
}

TEST_F(ProxyTransferTest, CredentialsAreAskedForAndConcealed) {
  testing::TinyproxyServer::Options options;
  options.user = "tester";
  options.password = "s3cret";
  testing::TinyproxyServer proxy(options);
  ASSERT_TRUE(proxy.Start());
  const std::string name = proxy.Address();
  const struct {
    std::string url;
    std::string refusal;
  } cases[] = {
      {nginx_->Url("/a.bin"),
       "Failure: HTTP/1.0 407 Proxy Authentication Required (through proxy " + name + ")"},
      {nginx_->TlsUrl("/a.bin"),
       "Proxy " + name + " refused the tunnel: HTTP/1.0 407 Proxy Authentication Required"},
  };
  for (const auto& [url, refusal] : cases) {
    UseProxy(name);
    Item& refused = Download(url);
    EXPECT_EQ(refused.GetPropInt(key::kStatus), kStatusFailed) << url;
    EXPECT_EQ(refused.GetProp(key::kError), refusal);

    UseProxy("http://tester:s3cret@" + name);
    Item& item = Download(url);
    ASSERT_TRUE(Complete(item)) << url;
    EXPECT_TRUE(Logged(item, "Proxy-Authorization: Basic (concealed)")) << url;
    EXPECT_FALSE(Logged(item, "s3cret")) << url;
    EXPECT_FALSE(Logged(item, "dGVzdGVyOnMzY3JldA==")) << url;
  }
}

TEST_F(ProxyTransferTest, FailuresOfTheProxyNameItAndRetryWhenTheyMayPass) {
  testing::TinyproxyServer proxy;
  ASSERT_TRUE(proxy.Start());
  const uint16_t closedPort = testing::ListenLoopback().LocalPort();
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort);
  const struct {
    const char* what;
    std::string proxy;
    std::string url;
    std::string error;
  } cases[] = {
      {"a proxy port that refuses", closed, nginx_->Url("/a.bin"),
       "Proxy " + closed + " refused the connection."},
      {"a proxy that cannot reach the server", proxy.Address(), "http://" + closed + "/a.bin",
       "Failure: HTTP/1.0 500 Unable to connect (through proxy " + proxy.Address() + ")"},
      {"a tunnel to a server that refuses", proxy.Address(), "https://" + closed + "/a.bin",
       "Proxy " + proxy.Address() + " refused the tunnel: HTTP/1.1 500 Unable to connect"},
  };
  for (const auto& row : cases) {
    UseProxy(row.proxy);
    Item& item = Download(row.url);
    EXPECT_EQ(item.GetProp(key::kError), row.error) << row.what;
    EXPECT_EQ(item.GetPropInt(key::kStatus), kStatusWaitingToRetry) << row.what;
  }
}

TEST_F(ProxyTransferTest, ALineBreakInTheHostNeverReachesTheProxyNorItsCredentials) {
  testing::ScriptedServer proxy({testing::ScriptedServer::Script().ReadUntil("\r\n\r\n")});
  UseProxy("http://tester:s3cret@127.0.0.1:" + std::to_string(proxy.port()));
  Item& item = Download("https://victim.example\r\nX-Injected: 1\r\n\r\nDELETE http/x/");
  EXPECT_EQ(item.GetProp(key::kError), "Control character in URL");
  EXPECT_EQ(item.GetPropInt(key::kStatus), kStatusFailed);
  EXPECT_EQ(proxy.Lines(), std::vector<std::string>());
}

TEST_F(ProxyTransferTest, TheSystemsProxyIsLeftOutForTheHostsNoProxyNames) {
  const std::string closed = "127.0.0.1:" + std::to_string(testing::ListenLoopback().LocalPort());
  environment.variables = {{"http_proxy", "http://" + closed}};
  Item& proxied = Download(nginx_->Url("/a.bin"));
  EXPECT_EQ(proxied.GetProp(key::kError), "Proxy " + closed + " refused the connection.");

  environment.variables["NO_PROXY"] = "localhost,127.0.0.1";
  EXPECT_TRUE(Complete(Download(nginx_->Url("/a.bin"))));
}

TEST_F(ProxyTransferTest, SocksCarriesHttpAndHttpsWithOrWithoutALogin) {
  testing::MicrosocksServer open;
  ASSERT_TRUE(open.Start());
  testing::MicrosocksServer guarded("tester", "s3cret");
  ASSERT_TRUE(guarded.Start());
  const std::string port = std::to_string(nginx_->port());
  const std::string tlsPort = std::to_string(nginx_->tlsPort());
  const struct {
    const char* what;
    std::string proxy;
    std::string url;
    std::string asked;  // what the proxy is asked to connect to
  } cases[] = {
      {"socks5 looks the name up here", "socks5://" + open.Address(),
       "http://origin.test:" + port + "/a.bin", "127.0.0.1:" + port},
      {"socks5h leaves it to the proxy", "socks5h://" + open.Address(),
       "http://127.0.0.1:" + port + "/a.bin", "127.0.0.1:" + port},
      {"socks5h with a login", "socks5h://tester:s3cret@" + guarded.Address(),
       nginx_->TlsUrl("/a.bin"), "localhost:" + tlsPort},
      {"socks5 with a login, https", "socks5://tester:s3cret@" + guarded.Address(),
       nginx_->TlsUrl("/a.bin"), "127.0.0.1:" + tlsPort},
  };
  for (const auto& row : cases) {
    UseProxy(row.proxy);
    Item& item = Download(row.url);
    ASSERT_TRUE(Complete(item)) << row.what;
    EXPECT_TRUE(Logged(item, " to connect to " + row.asked + "\r\n")) << row.what;
    EXPECT_FALSE(Logged(item, "s3cret")) << row.what;
    if (row.url.starts_with("http:")) {
      EXPECT_TRUE(Logged(item, "Send Line: GET /a.bin HTTP/1.0|")) << row.what;
    }
  }
}

TEST_F(ProxyTransferTest, SocksRefusalsSayWhyAndOnlyAWrongLoginIsForGood) {
  testing::MicrosocksServer open;
  ASSERT_TRUE(open.Start());
  testing::MicrosocksServer guarded("tester", "s3cret");
  ASSERT_TRUE(guarded.Start());
  const std::string closed = std::to_string(testing::ListenLoopback().LocalPort());
  const std::string url = nginx_->Url("/a.bin");
  const struct {
    const char* what;
    std::string proxy;
    std::string url;
    std::string error;
    int status;
  } cases[] = {
      {"a wrong password", "socks5://tester:wrong@" + guarded.Address(), url,
       "SOCKS proxy " + guarded.Address() + " refused the connection: wrong user name or password",
       kStatusFailed},
      {"no login where one is asked", "socks5h://" + guarded.Address(), url,
       "SOCKS proxy " + guarded.Address() +
           " refused the connection: it asks for a user name and password",
       kStatusFailed},
      {"a destination that refuses", "socks5://" + open.Address(),
       "http://127.0.0.1:" + closed + "/a.bin",
       "SOCKS proxy " + open.Address() +
           " refused the connection: connection refused by the destination",
       kStatusWaitingToRetry},
      {"a name the proxy cannot look up", "socks5h://tester:s3cret@" + guarded.Address(),
       "http://origin.test:" + closed + "/a.bin",
       "SOCKS proxy " + guarded.Address() + " refused the connection: general failure",
       kStatusWaitingToRetry},
      {"a proxy port that refuses", "socks5://127.0.0.1:" + closed, url,
       "SOCKS proxy 127.0.0.1:" + closed + " refused the connection.", kStatusWaitingToRetry},
  };
  for (const auto& row : cases) {
    UseProxy(row.proxy);
    Item& item = Download(row.url);
    EXPECT_EQ(item.GetProp(key::kError), row.error) << row.what;
    EXPECT_EQ(item.GetPropInt(key::kStatus), row.status) << row.what;
    EXPECT_FALSE(Logged(item, "s3cret")) << row.what;
  }
}

TEST_F(ProxyTransferTest, FtpGoesThroughSocksPassivelyEvenWhenSetToActive) {
  testing::MicrosocksServer proxy("tester", "s3cret");
  ASSERT_TRUE(proxy.Start());
  testing::FtpServer ftp;
  ASSERT_TRUE(ftp.Start());
  ftp.AddFile("/a.bin", data_);
  environment.variables = {{"ALL_PROXY", "socks5h://tester:s3cret@" + proxy.Address()}};
  for (const FtpDataMode mode : {FtpDataMode::kPassiveOnly, FtpDataMode::kActiveOnly}) {
    {
      Tree::Access access(tree);
      access->SetPropEnum(setting::kFtpMode, mode);
    }
    std::remove(dir.File("a.bin").c_str());
    Item& item =
        NewItem("ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/a.bin", dir.File("a.bin"));
    item.SetProp(key::kLogin, ftp.user());
    item.SetProp(key::kPassword, ftp.password());
    Attempt(item);
    ASSERT_TRUE(Complete(item)) << static_cast<int>(mode);
    EXPECT_TRUE(Logged(item, "FTP data channel connected to 127.0.0.1:"))
        << item.GetProp(key::kLog);
    EXPECT_EQ(
        Logged(item, "Using passive FTP: through a SOCKS proxy the server cannot connect back."),
        mode == FtpDataMode::kActiveOnly);
    EXPECT_FALSE(Logged(item, "s3cret"));
    EXPECT_FALSE(Logged(item, ftp.password()));
  }
}

TEST_F(ProxyTransferTest, EverySocksAnswerEndsTheHandshakeAsItShould) {
  using namespace std::string_literals;
  // The address and port a reply names after its IPv4 address type.
  const std::string bound = "\x7f\x00\x00\x01\x00\x50"s;
  const struct {
    const char* what;
    std::vector<std::string> writes;  // the proxy's, each on its own
    std::string error;                // after "SOCKS proxy HOST:PORT "
    int status;
  } cases[] = {
      {"replies in pieces, the server's answer right behind",
       {"\x05"s, "\x00\x05\x00\x00"s, "\x03\x05proxy\x00"s,
        "\x50HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc"s},
       "",
       kStatusComplete},
      {"not allowed by the rules",
       {"\x05\x00\x05\x02\x00\x01"s + bound},
       "refused the connection: not allowed by its rules",
       kStatusFailed},
      {"no CONNECT",
       {"\x05\x00\x05\x07\x00\x01"s + bound},
       "refused the connection: it does not do CONNECT",
       kStatusFailed},
      {"a code of its own",
       {"\x05\x00\x05\x09\x00\x01"s + bound},
       "refused the connection: reply code 9",
       kStatusWaitingToRetry},
      {"no login method in common",
       {"\x05\xFF"s},
       "refused the connection: it takes no login Pellmarsh offers",
       kStatusFailed},
      {"an HTTP proxy's answer",
       {"HTTP/1.0 400 Bad Request\r\n\r\n"},
       "gave an answer that is not SOCKS 5.",
       kStatusWaitingToRetry},
      {"a cut reply",
       {"\x05\x00\x05\x00\x00\x03\x09prox"s},
       "closed the connection before its answer.",
       kStatusWaitingToRetry},
  };
  for (const auto& row : cases) {
    testing::ScriptedServer::Script script;
    for (const std::string& bytes : row.writes) {
      script.Send(bytes);
    }
    testing::ScriptedServer proxy({script.Close()});
    const std::string name = "127.0.0.1:" + std::to_string(proxy.port());
    UseProxy("socks5h://tester:s3cret@" + name);
    Item& item = Download("http://origin.test/a.bin");
    EXPECT_EQ(item.GetPropInt(key::kStatus), row.status) << row.what;
    if (row.status == kStatusComplete) {
      EXPECT_EQ(testing::ReadFile(dir.File("a.bin")), "abc") << row.what;
    } else {
      EXPECT_EQ(item.GetProp(key::kError), "SOCKS proxy " + name + " " + row.error) << row.what;
    }
  }
}

TEST_F(ProxyTransferTest, ASilentSocksProxyIsGivenUpAsASilentServerIs) {
  const auto silent = testing::ListenLoopback();
  const std::string name = "127.0.0.1:" + std::to_string(silent.LocalPort());
  UseProxy("socks5://" + name);
  Item& item = NewItem(nginx_->Url("/a.bin"), dir.File("a.bin"));
  auto session = Session(item);
  ASSERT_TRUE(testing::WaitFor(
      [&] { return !session->Step() || session->state() == SessionState::kSocksHandshake; },
      std::chrono::seconds(10), std::chrono::milliseconds(0)));
  session->Step();
  EXPECT_EQ(session->state(), SessionState::kSocksHandshake);
  clock.tick += SocksHandshake::kAnswerLimitMs + 1;
  session->Step();
  EXPECT_EQ(item.GetProp(key::kError), "SOCKS proxy " + name + " did not answer in time.");
  EXPECT_EQ(item.GetPropInt(key::kStatus), kStatusWaitingToRetry);
}

}  // namespace
}  // namespace pellmarsh
