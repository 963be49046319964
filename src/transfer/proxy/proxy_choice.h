#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "store/item.h"
#include "transfer/session_log.h"
#include "url/url_parser.h"

namespace pellmarsh {

// How a proxy is spoken to. A SOCKS 5 proxy is given the server's address
// (looked up here) or, with socks5h, its name to look up itself.
enum class ProxyKind { kHttp, kSocks5, kSocks5Hostname };

// A proxy, as a proxy URL or "host:port" names it.
struct Proxy {
  std::string host;
  int port = 0;
  std::string user;  // none: no credentials are sent
  std::string password;
  ProxyKind kind = ProxyKind::kHttp;

  bool socks() const { return kind != ProxyKind::kHttp; }
  // "host:port", for the log and the errors: never the credentials.
  std::string Name() const;
  // "proxy host:port" or "SOCKS proxy host:port", as the errors name it.
  std::string Title() const;
  // The Proxy-Authorization header line with its CR LF, or nothing without a user.
  std::string AuthorizationLine() const;
};

// "host", "host:port" or "http://user:password@host:port/" (the user and
// password percent-encoded), or the same with socks5:// or socks5h://; a port
// left out is 1080, as curl has it. Nothing for any other scheme or a text
// that names no host.
std::optional<Proxy> ParseProxy(std::string_view text);

// True when a no_proxy list (entries apart by commas or blanks, without
// ports) names the host: "*" names every host, "example.com" and
// ".example.com" name it and every host below it, case aside.
bool NoProxyNames(std::string_view list, std::string_view host);

struct ProxyChoice {
  std::optional<Proxy> proxy;
  std::string error;  // a proxy setting that could not be read: the attempt fails
};

// The proxy a URL goes through, from the settings or, when they say so, the
// environment as curl reads it (http_proxy, https_proxy, then all_proxy, and
// no_proxy, each also in upper case). FTP goes only through a SOCKS proxy,
// from the settings or all_proxy; other schemes never go through one. No
// environment is an empty one.
ProxyChoice ProxyFor(const Item& settings, const UrlParts& url, const Environment* environment);

// Where a session connects: to the proxy when there is one, else to the URL's
// server. A numeric address is in hostAddr, a name to look up in hostName.
struct ConnectTarget {
  std::string hostName;
  std::string hostAddr;
  int port = 0;
};
ConnectTarget ConnectTargetFor(const UrlParts& url, const Proxy* proxy);

// The error of a connection to the proxy that failed with a socket error.
std::string ProxyConnectFailure(const Proxy& proxy, int error);

// How an answer the proxy gives itself (407, or 5xx as a gateway) ends the
// attempt: 407 for good, as the same credentials will not do better next
// time; a gateway's trouble may pass.
FailOutcome ProxyRefusalOutcome(int code);

}  // namespace pellmarsh
