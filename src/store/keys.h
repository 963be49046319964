#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The names of the data. Every property key of an item and every "parm-" setting
// of the root is spelt once, here, so that a misspelt key does not compile: an
// item's properties are reached only through a PropKey, and only `key` and
// `setting` below make one from text. Keys that come from outside the program,
// as the data file's records do, are made with PropKey::FromData.

namespace pellmarsh {

class PropKey {
 public:
  // A key read from data rather than named here; it borrows `text`.
  static constexpr PropKey FromData(std::string_view text) { return PropKey(text, true); }

  constexpr std::string_view text() const { return text_; }
  // Worked out with the key, so that finding its id hashes nothing.
  constexpr uint32_t hash() const { return hash_; }
  constexpr bool fromData() const { return fromData_; }
  friend constexpr bool operator==(PropKey a, PropKey b) { return a.text_ == b.text_; }

  // FNV-1a.
  static constexpr uint32_t Hash(std::string_view text) {
    uint32_t hash = 2166136261u;
    for (char c : text) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
  }

 private:
  friend struct key;
  friend struct setting;
  template <typename>
  friend class EnumKey;
  constexpr explicit PropKey(std::string_view text, bool fromData = false)
      : text_(text), hash_(Hash(text)), fromData_(fromData) {}

  std::string_view text_;
  uint32_t hash_;
  bool fromData_;
};

// A key whose integer values are those of `Enum`, for Item::GetPropEnum.
template <typename Enum>
class EnumKey : public PropKey {
 private:
  friend struct setting;
  constexpr explicit EnumKey(std::string_view text) : PropKey(text) {}
};

// What an item holds. Classes, not namespaces, so that they alone make keys.
struct key {
  // What an item is
  static constexpr PropKey kName{"name"};
  static constexpr PropKey kValue{"value"};
  static constexpr PropKey kType{"type"};
  static constexpr PropKey kOriginalValue{"originalvalue"};

  // The state of a URL item
  static constexpr PropKey kStatus{"status"};
  static constexpr PropKey kCreate{"create"};
  static constexpr PropKey kStart{"start"};
  static constexpr PropKey kFinish{"finish"};
  static constexpr PropKey kModified{"modified"};
  static constexpr PropKey kError{"error"};
  static constexpr PropKey kProcess{"process"};
  static constexpr PropKey kLog{"log"};
  // The log of an item that no longer changes on its own, deflated (zlib)
  // after its length as four little-endian bytes. An item holds it in place
  // of "log"; readers ask for "log" and get the text.
  static constexpr PropKey kPackedLog{"packedlog"};
  static constexpr PropKey kSpeedFlag{"speedflag"};
  // A running item's bytes per second over its last seconds; 0 while it is
  // held or stalled.
  static constexpr PropKey kRecentRate{"recentrate"};
  // Why the scheduler left a queued item waiting, as the list shows it; empty
  // once it starts, and dropped at load since the reason may be gone.
  static constexpr PropKey kWaitingFor{"waitingfor"};
  // Parts of a download over several connections running now; 0 or absent otherwise.
  static constexpr PropKey kRunningParts{"runningparts"};
  static constexpr PropKey kVirusCheck{"viruscheck"};
  static constexpr PropKey kVirusChecking{"vchecking"};
  static constexpr PropKey kArchived{"archived"};
  static constexpr PropKey kWasIndex{"wasindex"};
  static constexpr PropKey kAutoUpdate{"autoupdate"};

  // The local file and its byte counts (64-bit)
  static constexpr PropKey kLocal{"local"};
  // What a browser handed over with a link: its cookies for the download
  // (FormatCookieJar's text, kept until the download completes), the page it
  // came from and the browser's user agent.
  static constexpr PropKey kCookies{"cookies"};
  static constexpr PropKey kReferrer{"referrer"};
  static constexpr PropKey kUserAgent{"useragent"};
  // 1 when the user chose the file's name: no server's name replaces it.
  static constexpr PropKey kNamedByUser{"namedbyuser"};
  static constexpr PropKey kSize{"size"};
  static constexpr PropKey kReceived{"received"};
  static constexpr PropKey kReceivedSession{"receivedsession"};
  static constexpr PropKey kFileSize{"filesize"};
  static constexpr PropKey kResume{"resume"};
  static constexpr PropKey kTransferCode{"transfercode"};
  // A text-mode file's line ends differ from the source's: the source bytes that
  // produced the file so far, and the file's length they produced.
  static constexpr PropKey kTextSource{"textsource"};
  static constexpr PropKey kTextLength{"textlength"};
  // The whole file's size (0 when unknown) and the ETag and Last-Modified of
  // the answer the bytes on disk came from.
  static constexpr PropKey kFileTotal{"filetotal"};
  static constexpr PropKey kFileValidator{"filevalidator"};
  // A new address for a download that holds bytes: the total size they belong
  // to, until an answer from the new address shows it serves the same file;
  // "otherfile" is 1 once one showed it serves another, and the next start
  // asks before it throws the bytes away.
  static constexpr PropKey kRefreshedTotal{"refreshedtotal"};
  static constexpr PropKey kOtherFile{"otherfile"};
  // A download split over several connections: "<total> <start>-<end>:<next> ..."
  // (end exclusive, next the first byte not yet on disk), and the ETag and
  // Last-Modified every part must match.
  static constexpr PropKey kSegments{"segments"};
  static constexpr PropKey kSegmentValidator{"segmentvalidator"};
  // 1 when the file of the parts keeps holes, so a restart finds each part's
  // bytes on disk beyond what the map says.
  static constexpr PropKey kSegmentHoles{"segmentholes"};
  // Within one part's session only: the byte range it asks for (end exclusive)
  // and the file's size it expects. A first answer that offers parts leaves the
  // size in rangetotal for the download to split.
  static constexpr PropKey kRangeStart{"rangestart"};
  static constexpr PropKey kRangeEnd{"rangeend"};
  static constexpr PropKey kRangeTotal{"rangetotal"};
  // Set while a download's first answer is read for whether the server offers
  // parts (Accept-Ranges) of a file large enough to split.
  static constexpr PropKey kRangeProbe{"rangeprobe"};

  // Retries
  static constexpr PropKey kRetryCount{"retrycount"};
  static constexpr PropKey kRetryDelay{"retrydelay"};
  static constexpr PropKey kRetryTimeout{"retrytimeout"};
  static constexpr PropKey kRudeRetries{"ruderetries"};
  // The item's own speed limit in kilobytes per minute; none when 0 or absent.
  static constexpr PropKey kSpeedLimit{"speedlimit"};

  // Checksums: the user's ("sha256:HEX"), the server's for the whole file
  // (Repr-Digest or Digest) when the user gave none, while a whole download
  // is checked before its final name the bytes hashed so far, and 1 once its
  // bytes did not match (queued again, it starts over).
  static constexpr PropKey kChecksum{"checksum"};
  static constexpr PropKey kServerDigest{"serverdigest"};
  static constexpr PropKey kChecking{"checking"};
  static constexpr PropKey kChecksumMismatch{"checksummismatch"};

  // Parts of a parsed URL and the transfer's bookkeeping of them
  static constexpr PropKey kProtocol{"protocol"};
  static constexpr PropKey kHostName{"hostname"};
  static constexpr PropKey kHostAddr{"hostaddr"};
  static constexpr PropKey kPort{"port"};
  static constexpr PropKey kOddPort{"oddport"};
  static constexpr PropKey kUserId{"userid"};
  static constexpr PropKey kPassword{"password"};
  static constexpr PropKey kFullPath{"fullpath"};
  static constexpr PropKey kPath{"path"};
  static constexpr PropKey kFile{"file"};
  static constexpr PropKey kExtension{"extension"};
  static constexpr PropKey kIsIndex{"isindex"};
  static constexpr PropKey kAsIndex{"asindex"};
  static constexpr PropKey kLocation{"location"};
  static constexpr PropKey kHttpAuth{"httpauth"};

  // Logins and host-defaults entries
  static constexpr PropKey kLogin{"login"};
  static constexpr PropKey kLocalPath{"localpath"};
  static constexpr PropKey kPermanent{"permanent"};
  // The FTP data command that last opened a data channel to the host:
  // "EPSV", "PASV" or "PORT"; none until one other than EPSV was needed.
  static constexpr PropKey kFtpDataCommand{"ftpdatacommand"};
  // 1 once the host refused a second connection to one download.
  static constexpr PropKey kOneConnection{"oneconnection"};

  // Type entries and the root
  static constexpr PropKey kPublic{"public"};
  static constexpr PropKey kIcon{"icon"};
  static constexpr PropKey kRunDirectory{"rundirectory"};
};

// "parm-speedcontrol": when full speed applies besides while Go Fast is pressed.
enum class FullSpeedRule : int { kGoFastOnly = 0, kAlsoWhenFocused = 1, kAlsoWhenNotMinimised = 2 };
// "parm-virus-check": no checking, checking only from the list's pop-up menu,
// or checking of every finished download.
enum class VirusCheckMode : int { kOff = 0, kManualOnly = 1, kAutomatic = 2 };
// "parm-virus-alert": what becomes of a file the checker reports infected.
enum class InfectedFileAction : int { kDelete = 0, kMarkOnly = 1 };
// "parm-proxymode": where http and https downloads find their proxy.
enum class ProxyMode : int { kSystem = 0, kNone = 1, kGiven = 2 };
// "parm-clipwatch": which copied links become records of the clipboard list:
// every one (as before the setting was), those naming a file of a listed
// type, none, or every one with the Clip-and-Go question ("parm-clipandgo"
// then set too).
enum class ClipboardWatch : int { kEveryLink = 0, kFileLinks = 1, kOff = 2, kAsk = 3 };

// "parm-ftpmode": how FTP data channels are opened. Passive asks EPSV, then
// PASV; active sends PORT and waits for the server to connect.
enum class FtpDataMode : int { kPassiveThenActive = 0, kPassiveOnly = 1, kActiveOnly = 2 };

// Settings: properties of the root item.
struct setting {
  // Speed, connections and retries
  static constexpr PropKey kHighSpeed{"parm-highspeed"};
  static constexpr PropKey kLowSpeed{"parm-lowspeed"};
  static constexpr EnumKey<FullSpeedRule> kSpeedControl{"parm-speedcontrol"};
  static constexpr PropKey kGoFast{"parm-gofast"};
  // The weekly plan: one letter an hour from Monday 00:00, F (full speed),
  // B (background) or P (paused), followed only while switched on.
  static constexpr PropKey kWeekPlan{"parm-weekplan"};
  static constexpr PropKey kWeekPlanOn{"parm-weekplanon"};
  static constexpr PropKey kOffline{"parm-offline"};
  static constexpr PropKey kMaxConEnable{"parm-maxconenable"};
  static constexpr PropKey kMaxCons{"parm-maxcons"};
  static constexpr PropKey kRetryShort{"parm-retryshort"};
  // Whether downloads go on while NetworkManager calls the connection metered.
  // Off, and absent in older data files: a metered connection holds the queue.
  static constexpr PropKey kDownloadMetered{"parm-downloadmetered"};
  // Whether a download left to choose its transfer type converts the line
  // ends of files the server or the extension calls text. Off, and absent in
  // older data files: a file is saved as served unless the user asks.
  static constexpr PropKey kConvertLineEnds{"parm-convertlineends"};
  // Connections one http(s) download may use, those all downloads may hold to
  // one server, and the smallest file split over several.
  static constexpr PropKey kConnectionsPerDownload{"parm-segments"};
  static constexpr PropKey kConnectionsPerServer{"parm-serverconnections"};
  static constexpr PropKey kSegmentMinSize{"parm-segmentminsize"};
  static constexpr PropKey kDelLog{"parm-dellog"};
  // Absent in older data files, where it reads as passive, then active.
  static constexpr EnumKey<FtpDataMode> kFtpMode{"parm-ftpmode"};
  // The proxy: the environment's, none, or "parm-proxy" ("host:port" or
  // "http://user:password@host:port").
  static constexpr EnumKey<ProxyMode> kProxyMode{"parm-proxymode"};
  static constexpr PropKey kProxy{"parm-proxy"};

  // Behaviour of commands, capture and the list
  static constexpr PropKey kOwnsFiles{"parm-ownsfiles"};
  static constexpr PropKey kHidePasswords{"parm-hidepasswords"};
  static constexpr PropKey kClipAndGo{"parm-clipandgo"};
  static constexpr PropKey kClipStart{"parm-clipstart"};
  static constexpr EnumKey<ClipboardWatch> kClipWatch{"parm-clipwatch"};
  // The extensions, without dots and apart by blanks, of the files whose
  // copied links are recorded while only file links are.
  static constexpr PropKey kClipFileTypes{"parm-clipfiletypes"};
  // Links from other programs (the command line, the session bus) are queued
  // rather than held.
  static constexpr PropKey kQueueLinks{"parm-queuelinks"};
  static constexpr PropKey kBps{"parm-bps"};
  static constexpr PropKey kShutdownPc{"parm-shutdownpc"};
  // The system is asked not to sleep while downloads run.
  static constexpr PropKey kKeepAwake{"parm-keepawake"};

  // Tray, extraction, upgrade check and sounds
  static constexpr PropKey kMinTray{"parm-mintray"};
  static constexpr PropKey kAutoExtract{"parm-autoextract"};
  static constexpr PropKey kCheckNewVersion{"parm-checknewversion"};
  static constexpr PropKey kCheckNewTime{"parm-checknewtime"};
  // Base URL of the upgrade site; empty means there is none to ask.
  static constexpr PropKey kUpgradeUrl{"parm-upgradeurl"};
  static constexpr PropKey kSoundOn{"parm-soundon"};
  // Desktop notifications of downloads that end, complete or failed for good.
  static constexpr PropKey kNotifyOn{"parm-notifyon"};

  // The virus checker
  static constexpr EnumKey<VirusCheckMode> kVirusCheck{"parm-virus-check"};
  static constexpr PropKey kVirusProgram{"parm-virus-program"};
  static constexpr PropKey kVirusCommand{"parm-virus-command"};
  static constexpr PropKey kVirusReturns{"parm-virus-returns"};
  static constexpr PropKey kVirusReturnsGood{"parm-virus-returnsgood"};
  static constexpr PropKey kVirusReturnsFail{"parm-virus-returnsfail"};
  static constexpr EnumKey<InfectedFileAction> kVirusAlert{"parm-virus-alert"};

  // The program run after each download, with its arguments, as one line;
  // empty runs none.
  static constexpr PropKey kRunAfter{"parm-runafter"};

  // The main window's placement and column widths, stored at exit
  static constexpr PropKey kWindowLeft{"parm-windowleft"};
  static constexpr PropKey kWindowTop{"parm-windowtop"};
  static constexpr PropKey kWindowRight{"parm-windowright"};
  static constexpr PropKey kWindowBottom{"parm-windowbottom"};
  static constexpr PropKey kColumn1Width{"parm-c1w"};
  static constexpr PropKey kColumn2Width{"parm-c2w"};
  static constexpr PropKey kColumn3Width{"parm-c3w"};

  // The time of the first start; its absence marks a first start
  static constexpr PropKey kFirstStart{"parm-firststart"};

  // The sort mode of one tab of the download list, tab 0 to 3.
  static constexpr PropKey TabSort(int tab) { return kTabSorts.at(static_cast<size_t>(tab)); }
  // The columns of one tab of the download list: their order, widths and
  // which are shown, as text.
  static constexpr PropKey TabColumns(int tab) { return kTabColumns.at(static_cast<size_t>(tab)); }

 private:
  static constexpr std::array<PropKey, 4> kTabSorts{
      PropKey("parm-tabsort-0"), PropKey("parm-tabsort-1"), PropKey("parm-tabsort-2"),
      PropKey("parm-tabsort-3")};
  static constexpr std::array<PropKey, 4> kTabColumns{
      PropKey("parm-tabcolumns-0"), PropKey("parm-tabcolumns-1"), PropKey("parm-tabcolumns-2"),
      PropKey("parm-tabcolumns-3")};
};

// Built-in folders under the root.
namespace folder {
inline constexpr std::string_view kTypeList = "_typelist";
inline constexpr std::string_view kFileList = "_filelist";
inline constexpr std::string_view kFileArchive = "_filearchive";
inline constexpr std::string_view kFileClip = "_fileclip";
inline constexpr std::string_view kFileLog = "_filelog";
inline constexpr std::string_view kSoundConfig = "_soundconfig";
// Per-host download directory, login and password.
inline constexpr std::string_view kHostDefaults = "nkw-defaults";
// File extensions (upper case) that look like text.
inline constexpr std::string_view kFtpText = "nkw-ftptext";
// Content types that look like text.
inline constexpr std::string_view kHttpText = "nkw-httptext";
}  // namespace folder

}  // namespace pellmarsh
