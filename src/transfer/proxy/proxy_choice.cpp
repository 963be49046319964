#include "transfer/proxy/proxy_choice.h"

#include "platform/socket.h"
#include "store/ascii_case.h"
#include "store/keys.h"
#include "store/number_text.h"
#include "transfer/base64.h"
#include "transfer/socket_error_text.h"

namespace pellmarsh {
namespace {

constexpr int kDefaultProxyPort = 1080;
constexpr int kHighestPort = 65535;
constexpr int kConnectionRefused = 10061;  // the socket layer's number for ECONNREFUSED
constexpr int kFirstServerError = 500;
constexpr std::string_view kProxyForms =
    "host:port, http://user:password@host:port or socks5://user:password@host:port";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size() && HexDigitValue(text[at + 1]) >= 0 &&
        HexDigitValue(text[at + 2]) >= 0) {
      decoded += static_cast<char>(HexDigitValue(text[at + 1]) * 16 + HexDigitValue(text[at + 2]));
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

std::optional<int> ParsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != digits.npos) {
    return std::nullopt;
  }
  int port = 0;
  for (const char c : digits) {
    port = port * 10 + (c - '0');
  }
  if (port == 0 || port > kHighestPort) {
    return std::nullopt;
  }
  return port;
}

// The first of the variable's two spellings that is set.
std::string Variable(const Environment& environment, const std::string& lowerName) {
  if (std::optional<std::string> value = environment.Get(lowerName)) {
    return *value;
  }
  return environment.Get(AsciiUpper(lowerName)).value_or("");
}

std::optional<ProxyKind> KindOfScheme(std::string_view scheme) {
  const std::string lower = AsciiLower(scheme);
  if (lower == "http") {
    return ProxyKind::kHttp;
  }
  if (lower == "socks5") {
    return ProxyKind::kSocks5;
  }
  if (lower == "socks5h") {
    return ProxyKind::kSocks5Hostname;
  }
  return std::nullopt;
}

// The scheme of a proxy URL, when it has one that reads as a scheme.
std::string_view SchemeOf(std::string_view text) {
  text = Trimmed(text);
  const size_t end = text.find("://");
  if (end == std::string_view::npos || end == 0 ||
      text.substr(0, end).find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") !=
          std::string_view::npos) {
    return {};
  }
  return text.substr(0, end);
}

// Never the text itself: it may hold a password.
ProxyChoice Unreadable(std::string_view where, std::string_view text) {
  const std::string_view scheme = SchemeOf(text);
  if (!scheme.empty() && !KindOfScheme(scheme)) {
    return {std::nullopt,
            "The proxy " + std::string(where) + " has the scheme " + std::string(scheme) +
                "://, which Pellmarsh cannot use: only http, socks5 and socks5h work."};
  }
  return {std::nullopt,
          "The proxy " + std::string(where) + " is not " + std::string(kProxyForms) + "."};
}

// A proxy read for the URL's scheme: FTP goes through SOCKS proxies only.
ProxyChoice Chosen(std::optional<Proxy> proxy, std::string_view where, std::string_view text,
                   std::string_view scheme) {
  if (!proxy) {
    return Unreadable(where, text);
  }
  if (!IsHttpScheme(scheme) && !proxy->socks()) {
    return {};
  }
  return {std::move(proxy), ""};
}

}  // namespace

std::string Proxy::Name() const {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string Proxy::Title() const {
  return (socks() ? "SOCKS proxy " : "proxy ") + Name();
}

std::string Proxy::AuthorizationLine() const {
  if (user.empty()) {
    return "";
  }
  return "Proxy-Authorization: Basic " + Base64Encode(user + ":" + password) + "\r\n";
}

std::optional<Proxy> ParseProxy(std::string_view text) {
  text = Trimmed(text);
  Proxy proxy;
  if (const size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    const std::optional<ProxyKind> kind = KindOfScheme(text.substr(0, scheme));
    if (!kind) {
      return std::nullopt;
    }
    proxy.kind = *kind;
    text.remove_prefix(scheme + 3);
  }
  text = text.substr(0, text.find('/'));
  if (const size_t at = text.rfind('@'); at != std::string_view::npos) {
    const std::string_view login = text.substr(0, at);
    const size_t colon = login.find(':');
    proxy.user = PercentDecoded(login.substr(0, colon));
    if (colon != std::string_view::npos) {
      proxy.password = PercentDecoded(login.substr(colon + 1));
    }
    text.remove_prefix(at + 1);
  }
  std::string_view port;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    proxy.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) {
      return std::nullopt;
    }
    port = rest.empty() ? rest : rest.substr(1);
  } else {
    const size_t colon = text.find(':');
    proxy.host = std::string(text.substr(0, colon));
    port = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  }
  if (proxy.host.empty()) {
    return std::nullopt;
  }
  if (port.empty()) {
    proxy.port = kDefaultProxyPort;
  } else if (const std::optional<int> number = ParsePort(port)) {
    proxy.port = *number;
  } else {
    return std::nullopt;
  }
  return proxy;
}

bool NoProxyNames(std::string_view list, std::string_view host) {
  std::string name = AsciiLower(host);
  if (name.starts_with('[') && name.ends_with(']')) {
    name = name.substr(1, name.size() - 2);
  }
  if (name.ends_with('.')) {
    name.pop_back();
  }
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of(", \t", start);
    if (end == std::string_view::npos) {
      end = list.size();
    }
    std::string_view entry = list.substr(start, end - start);
    start = end + 1;
    if (entry == "*") {
      return true;
    }
    while (entry.starts_with('.')) {
      entry.remove_prefix(1);
    }
    if (entry.ends_with('.')) {
      entry.remove_suffix(1);
    }
    if (entry.empty()) {
      continue;
    }
    const std::string suffix = AsciiLower(entry);
    if (name == suffix || (name.size() > suffix.size() && name.ends_with(suffix) &&
                           name[name.size() - suffix.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

ProxyChoice ProxyFor(const Item& settings, const UrlParts& url, const Environment* environment) {
  const std::string scheme = url.GetProp(key::kProtocol);
  if (!IsHttpScheme(scheme) && scheme != "ftp") {
    return {};
  }
  switch (settings.GetPropEnum(setting::kProxyMode)) {
    case ProxyMode::kNone:
      return {};
    case ProxyMode::kGiven: {
      const std::string given = settings.GetProp(setting::kProxy);
      if (Trimmed(given).empty()) {
        return {};
      }
      return Chosen(ParseProxy(given), "on the Defaults page", given, scheme);
    }
    case ProxyMode::kSystem:
      break;
  }
  if (!environment) {
    return {};
  }
  std::string name = scheme + "_proxy";
  std::string value = IsHttpScheme(scheme) ? Variable(*environment, name) : "";
  if (Trimmed(value).empty()) {
    name = "all_proxy";
    value = Variable(*environment, name);
  }
  if (Trimmed(value).empty() ||
      NoProxyNames(Variable(*environment, "no_proxy"), url.GetProp(key::kHostName))) {
    return {};
  }
  return Chosen(ParseProxy(value), "in " + name, value, scheme);
}

ConnectTarget ConnectTargetFor(const UrlParts& url, const Proxy* proxy) {
  if (!proxy) {
    return {url.GetProp(key::kHostName), url.GetProp(key::kHostAddr), url.GetPropInt(key::kPort)};
  }
  uint32_t address = 0;
  const bool numeric = ParseDottedAddress(proxy->host, address);
  return {proxy->host, numeric ? proxy->host : "", proxy->port};
}

std::string ProxyConnectFailure(const Proxy& proxy, int error) {
  if (error == kConnectionRefused) {
    return (proxy.socks() ? "SOCKS proxy " : "Proxy ") + proxy.Name() + " refused the connection.";
  }
  return "Could not connect to " + proxy.Title() + ": " + SocketErrorText(error);
}

FailOutcome ProxyRefusalOutcome(int code) {
  return code >= kFirstServerError ? FailOutcome::kRetry : FailOutcome::kPermanent;
}

}  // namespace pellmarsh
