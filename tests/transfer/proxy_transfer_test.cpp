#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "store/item_status.h"
#include "store/keys.h"
#include "support/loopback_socket.h"
#include "support/nginx_server.h"
#include "support/random_bytes.h"
#include "support/scripted_server.h"
#include "support/test_certificates.h"
#include "support/tinyproxy_server.h"
#include "transfer/session_harness.h"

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

}  // namespace
}  // namespace pellmarsh
