#include "support/nginx_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/loopback_socket.h"

namespace pellmarsh::testing {
namespace {

struct Response {
  std::string statusLine;
  std::string head;  // Header lines, each preceded by CR LF.
  std::string body;

  std::string Header(const std::string& name) const {
    const size_t start = head.find("\r\n" + name + ": ");
    if (start == std::string::npos) {
      return "(none)";
    }
    const size_t value = start + name.size() + 4;
    return head.substr(value, head.find("\r\n", value) - value);
  }
};

Response Get(uint16_t port, const std::string& path, const std::string& headers = "") {
  LoopbackSocket socket = ConnectLoopback(port);
  EXPECT_TRUE(socket.valid());
  EXPECT_TRUE(socket.Send("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers + "\r\n"));
  const std::string reply = socket.ReceiveUntilClosed().value_or("");
  const size_t lineEnd = reply.find("\r\n");
  const size_t headEnd = reply.find("\r\n\r\n");
  if (lineEnd == std::string::npos || headEnd == std::string::npos) {
    ADD_FAILURE() << "no HTTP reply: " << reply;
    return {};
  }
  return {reply.substr(0, lineEnd), reply.substr(lineEnd, headEnd + 2 - lineEnd),
          reply.substr(headEnd + 4)};
}

TEST(NginxServerTest, ServesAFileWholeAndFromAnOffset) {
  NginxServer nginx;
  ASSERT_TRUE(nginx.Start());
  nginx.AddFile("/dir/digits.bin", "0123456789");
  EXPECT_EQ(nginx.Url("/dir/digits.bin"),
            "http://127.0.0.1:" + std::to_string(nginx.port()) + "/dir/digits.bin");

  const Response whole = Get(nginx.port(), "/dir/digits.bin");
  EXPECT_EQ(whole.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(whole.Header("Content-Length"), "10");
  EXPECT_EQ(whole.body, "0123456789");

  const Response tail = Get(nginx.port(), "/dir/digits.bin", "Range: bytes=5-\r\n");
  EXPECT_EQ(tail.statusLine, "HTTP/1.1 206 Partial Content");
  EXPECT_EQ(tail.Header("Content-Range"), "bytes 5-9/10");
  EXPECT_EQ(tail.body, "56789");

  EXPECT_EQ(Get(nginx.port(), "/missing").statusLine, "HTTP/1.1 404 Not Found");
}

TEST(NginxServerTest, AProtectedPrefixWantsBasicCredentials) {
  NginxServer::Options options;
  options.basicAuth.push_back({"/private/", "tester", "secret"});
  NginxServer nginx(options);
  ASSERT_TRUE(nginx.Start());
  nginx.AddFile("/private/a.txt", "hidden");
  nginx.AddFile("/public.txt", "open");

  const Response anonymous = Get(nginx.port(), "/private/a.txt");
  EXPECT_EQ(anonymous.statusLine, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(anonymous.Header("WWW-Authenticate"), "Basic realm=\"Pellmarsh test\"");
  EXPECT_EQ(
      Get(nginx.port(), "/private/a.txt", "Authorization: Basic dGVzdGVyOndyb25n\r\n").statusLine,
      "HTTP/1.1 401 Unauthorized");  // tester:wrong
  const Response allowed =
      Get(nginx.port(), "/private/a.txt", "Authorization: Basic dGVzdGVyOnNlY3JldA==\r\n");
  EXPECT_EQ(allowed.statusLine, "HTTP/1.1 200 OK");  // tester:secret
  EXPECT_EQ(allowed.body, "hidden");
  EXPECT_EQ(Get(nginx.port(), "/public.txt").body, "open");
}

TEST(NginxServerTest, RedirectsCarryTheirLocationExactlyAsGiven) {
  const NginxServer::Redirect redirects[] = {
      {"/permanent", 301, "http://127.0.0.1:9/elsewhere.bin"},
      {"/relative", 302, "../other dir/b.txt"},
      {"/rooted", 302, "/new/place?a=1&b=$2"},
  };
  NginxServer::Options options;
  options.redirects.assign(std::begin(redirects), std::end(redirects));
  NginxServer nginx(options);
  ASSERT_TRUE(nginx.Start());
  for (const NginxServer::Redirect& redirect : redirects) {
    SCOPED_TRACE(redirect.path);
    const Response response = Get(nginx.port(), redirect.path);
    EXPECT_TRUE(response.statusLine.starts_with("HTTP/1.1 " + std::to_string(redirect.status)))
        << response.statusLine;
    EXPECT_EQ(response.Header("Location"), redirect.location);
  }
}

TEST(NginxServerTest, ChosenExtensionsAndPathsGetTheirContentType) {
  NginxServer::Options options;
  options.basicAuth.push_back({"/private/", "tester", "secret"});
  options.contentTypes = {{".PMX", "application/x-pellmarsh"},
                          {".txt", "text/x-overridden"},
                          {"/exact/file.bin", "text/plain; charset=utf-8"},
                          {"/private/typed.bin", "image/png"}};
  NginxServer nginx(options);
  ASSERT_TRUE(nginx.Start());
  const std::pair<const char*, const char*> rows[] = {
      {"/a.pmx", "application/x-pellmarsh"},
      {"/b.txt", "text/x-overridden"},
      {"/exact/file.bin", "text/plain; charset=utf-8"},
      {"/exact/other.bin", "application/octet-stream"},
      {"/page.html", "text/html"},
  };
  for (const auto& [path, type] : rows) {
    SCOPED_TRACE(path);
    nginx.AddFile(path, "x");
    const Response response = Get(nginx.port(), path);
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.Header("Content-Type"), type);
  }
  // A typed path below a protected prefix stays protected.
  nginx.AddFile("/private/typed.bin", "x");
  EXPECT_EQ(Get(nginx.port(), "/private/typed.bin").statusLine, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(Get(nginx.port(), "/private/typed.bin", "Authorization: Basic dGVzdGVyOnNlY3JldA==\r\n")
                .Header("Content-Type"),
            "image/png");
}

TEST(NginxServerTest, ABrokenConfigurationFailsWithTheErrorLog) {
  NginxServer::Options options;
  options.extraConfig = "no_such_directive on;";
  NginxServer nginx(options);
  const ::testing::AssertionResult started = nginx.Start();
  ASSERT_FALSE(started);
  EXPECT_NE(std::string(started.message()).find("unknown directive \"no_such_directive\""),
            std::string::npos)
      << started.message();
}

TEST(NginxServerTest, StoppingFreesThePortAndRemovesTheDirectory) {
  auto nginx = std::make_unique<NginxServer>();
  ASSERT_TRUE(nginx->Start());
  const uint16_t port = nginx->port();
  const std::string root = nginx->root();
  nginx.reset();
  EXPECT_FALSE(ConnectLoopback(port).valid());
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace pellmarsh::testing
