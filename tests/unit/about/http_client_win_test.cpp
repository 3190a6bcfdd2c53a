// The WinHTTP client against a small HTTP/1.1 server on 127.0.0.1: what it
// sends, what it returns, redirects, cookies and failures.
#include "about/http_client_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parcella {
namespace {

// What the server saw of one request.
struct SeenRequest {
  std::string method;
  std::string path;
  // Header names are case-insensitive, so one spelling serves for lookups. A repeated header keeps
  // its last value.
  std::map<std::string, std::string> headers;  // names lower-cased

  // A missing header and an empty one both give an empty string; the cookie test relies on this
  // for a request without cookies.
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // The end is trimmed of carriage returns as well as spaces, the start of spaces only.
  return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

// Expects the request line and the headers, each ending in CRLF, without the blank line that
// closes them. Answer cuts the text to that form.
SeenRequest ParseRequest(const std::string& head) {
  SeenRequest seen;
  std::size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  const std::size_t blank = first.find(' ');
  seen.method = first.substr(0, blank);
  // The path lies between the first two spaces. In "GET /a HTTP/1.1" they are at 3 and 6, so the
  // length is 6 - 3 - 1 = 2.
  seen.path = first.substr(blank + 1, first.find(' ', blank + 1) - blank - 1);
  // line_end is at the CRLF of the line just read, so the next line starts two characters on. The
  // loop ends when nothing follows the last CRLF.
  while (line_end != std::string::npos && line_end + 2 < head.size()) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line = head.substr(start, line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    seen.headers[Lower(line.substr(0, colon))] = Trimmed(line.substr(colon + 1));
  }
  return seen;
}

// Holds Winsock for as long as the object lives. Each successful WSAStartup needs exactly one
// WSACleanup, so a failed start skips the cleanup and copying is ruled out.
class WinsockScope {
 public:
  WinsockScope() { ok_ = ::WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
  ~WinsockScope() {
    if (ok_) ::WSACleanup();
  }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
  bool ok() const { return ok_; }

 private:
  WSADATA data_{};
  bool ok_ = false;
};

// A listening socket on 127.0.0.1 at a port the system picks.
SOCKET ListenOnLoopback(unsigned short& port) {
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return listener;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, so parallel runs do not collide. getsockname then
  // reads back which one it was.
  address.sin_port = 0;
  int length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::listen(listener, 8) != 0) {
    ::closesocket(listener);
    return INVALID_SOCKET;
  }
  // The port is set only on success, converted from network byte order. The socket is listening by
  // now, so a client can connect before the server thread reaches accept.
  port = ntohs(address.sin_port);
  return listener;
}

// One connection, one request, one response, then the connection closes.
// The handler turns a request into the whole response's bytes.
class TestServer {
 public:
  using Handler = std::function<std::string(const SeenRequest&)>;

  // The thread starts in the constructor body, when all members exist. If there is no listener no
  // thread starts, and tests must check running() before they use the server.
  explicit TestServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ListenOnLoopback(port_);
    if (listener_ != INVALID_SOCKET) thread_ = std::thread([this] { Serve(); });
  }
  ~TestServer() {
    // Set before the listener closes, so that Serve ends whether it is waiting in accept or still
    // busy with a client. The join then keeps the members alive until the thread has finished with
    // them.
    stopping_ = true;
    ::closesocket(listener_);  // wakes accept()
    if (thread_.joinable()) thread_.join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool running() const { return listener_ != INVALID_SOCKET; }
  unsigned short port() const { return port_; }
  // Widens the path byte by byte, so it must be ASCII. It has to begin with a slash, as it
  // directly follows the port.
  std::wstring Url(const std::string& path) const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + std::wstring(path.begin(), path.end());
  }
  // Returns a copy made under the lock, since the server thread may still be adding requests.
  std::vector<SeenRequest> requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Handles one connection at a time, so requests are recorded in the order in which they were
  // accepted.
  void Serve() {
    while (!stopping_) {
      const SOCKET client = ::accept(listener_, nullptr, nullptr);
      // Closing the listener in the destructor ends up here.
      if (client == INVALID_SOCKET) break;
      Answer(client);
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
    }
  }

  void Answer(SOCKET client) {
    std::string head;
    char buffer[4096];
    // TCP may deliver the head in pieces, so reading goes on until the blank line arrives. Nothing
    // is read beyond that on purpose, as HEAD and GET send no body.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int got = ::recv(client, buffer, sizeof buffer, 0);
      // The peer closed or the read failed: the request is neither recorded nor answered.
      if (got <= 0) return;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    // Adding 2 keeps the last header's CRLF and drops the one that forms the blank line.
    SeenRequest seen = ParseRequest(head.substr(0, head.find("\r\n\r\n") + 2));
    {
      // Recorded before the response goes out, so a client call that has its answer finds its
      // request in requests(). The block ends the lock before the handler runs.
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(seen);
    }
    const std::string response = handler_(seen);
    std::size_t sent = 0;
    // send may accept only part of the data, so the rest is offered again from the new offset.
    while (sent < response.size()) {
      const int put = ::send(client, response.data() + sent, static_cast<int>(response.size() - sent), 0);
      if (put <= 0) return;
      sent += static_cast<std::size_t>(put);
    }
  }

  Handler handler_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  // Mutable so that the const requests() can lock it. It guards requests_ alone; port_ is fixed
  // before the thread starts.
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
  std::thread thread_;
};

// A complete response: status line, the extra header lines, Connection:
// close and, unless `with_length` is false, the body's Content-Length.
std::string Response(const std::string& status, const std::string& body, const std::string& headers = "",
                     bool with_length = true) {
  // Extra header lines must each bring their own CRLF, because they are inserted as they stand.
  std::string text = "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n";
  // Without a length, only the closing connection tells the client where the body ends.
  if (with_length) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

// Includes NUL, CR and LF, so a body treated as a C string or converted as text would come back
// changed. The counter is an int because a char could not reach 256.
std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

class HttpClientWin : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body. The fixture outlives that body's local servers and
  // clients, so Winsock is released after their sockets are closed.
  void SetUp() override { ASSERT_TRUE(winsock_.ok()); }
  WinsockScope winsock_;
};

TEST_F(HttpClientWin, SendsItsNameAndHeadersWithEveryMethod) {
  TestServer server([](const SeenRequest&) { return Response("200 OK", "1,1"); });
  ASSERT_TRUE(server.running());
  Win32HttpClient client;
  client.Head(server.Url("/download/parcella.ver"));
  client.Get(server.Url("/download/parcella.ver?x=1"));

  const std::vector<SeenRequest> seen = server.requests();
  // Fatal on purpose: the loop below indexes two-element arrays by the number of requests.
  ASSERT_EQ(seen.size(), 2u);
  const char* const methods[] = {"HEAD", "GET"};
  const char* const paths[] = {"/download/parcella.ver", "/download/parcella.ver?x=1"};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(methods[i]);
    EXPECT_EQ(seen[i].method, methods[i]);
    EXPECT_EQ(seen[i].path, paths[i]);
    EXPECT_EQ(seen[i].Header("user-agent"), "Quillane's Program");
    EXPECT_EQ(seen[i].Header("accept"), "text/html, */*");
    EXPECT_EQ(seen[i].Header("content-type"), "text/html");
    // The port belongs in the Host header because it is not the default one for http.
    EXPECT_EQ(seen[i].Header("host"), "127.0.0.1:" + std::to_string(server.port()));
  }
}

// The responses are written out by hand because Response would announce the size of a real body.
// 5000000000 does not fit in 32 bits, where it would be cut to 705032704, and -1 stands for a
// response that announces no length.
TEST_F(HttpClientWin, HeadReturnsTheContentLength) {
  struct Case {
    const char* name;
    std::string response;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {"small", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n", 3},
      {"zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 0},
      {"past 4 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\nConnection: close\r\n\r\n", 5000000000},
      {"none", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Capturing the case by reference works because the server joins its thread at the end of each
    // round, while the case still exists.
    TestServer server([&](const SeenRequest&) { return c.response; });
    ASSERT_TRUE(server.running());
    Win32HttpClient client;
    EXPECT_EQ(client.Head(server.Url("/parcella.zip")), c.expected);
  }
}

TEST_F(HttpClientWin, GetReturnsTheBodyByteForByte) {
  struct Case {
    const char* name;
    std::string body;
    bool with_length;
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"text", "1,2\r\n", true},
      {"every byte value", AllByteValues(), true},
      {"larger than one read, until the connection closes", std::string(300000, 'z') + AllByteValues(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case leaves out Content-Length, so the client has to collect 300,256 bytes until
    // the connection closes.
    TestServer server([&](const SeenRequest&) { return Response("200 OK", c.body, "", c.with_length); });
    ASSERT_TRUE(server.running());
    Win32HttpClient client;
    std::vector<std::int64_t> work;
    client.SetOnWork([&](std::int64_t count) { work.push_back(count); });

    EXPECT_EQ(client.Get(server.Url("/parcella.zip")), c.body);

    // From 0 at the start of the request up to the body's size, never back.
    ASSERT_FALSE(work.empty());
    // For the empty body the first and last reports are both 0, and a single report is enough.
    // Equal neighbours also count as sorted.
    EXPECT_EQ(work.front(), 0);
    EXPECT_EQ(work.back(), static_cast<std::int64_t>(c.body.size()));
    EXPECT_TRUE(std::is_sorted(work.begin(), work.end()));
  }
}

// The server announces 1000 bytes, sends 100 and closes. Get must throw rather than return the
// partial body, and both counts appear in the message. One server serves both rounds, each with a
// new client for its language.
TEST_F(HttpClientWin, BodyCutShortIsAnError) {
  TestServer server([](const SeenRequest&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n") +
           std::string(100, 'x');
  });
  ASSERT_TRUE(server.running());
  // The client's own text follows the dialog's language.
  for (const auto& [language, message] :
       {std::pair{TextLanguage::German, L"Die Verbindung wurde nach 100 von 1000 Bytes unterbrochen"},
        std::pair{TextLanguage::English, L"The connection was broken off after 100 of 1000 bytes"}}) {
    Win32HttpClient client;
    client.SetLanguage(language);
    try {
      client.Get(server.Url("/parcella.zip"));
      ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
}

TEST_F(HttpClientWin, HeadReportsWorkFromZero) {
  TestServer server([](const SeenRequest&) { return Response("200 OK", "abc"); });
  ASSERT_TRUE(server.running());
  Win32HttpClient client;
  std::vector<std::int64_t> work;
  client.SetOnWork([&](std::int64_t count) { work.push_back(count); });
  client.Head(server.Url("/"));
  // Exactly one report is expected: the announced length of 3 must not be counted as work done.
  EXPECT_EQ(work, std::vector<std::int64_t>{0});
}

TEST_F(HttpClientWin, ErrorStatusesThrowWithTheStatusLine) {
  struct Case {
    std::string status;
    std::wstring message;
  };
  const std::vector<Case> cases = {
      {"404 Not Found", L"HTTP/1.1 404 Not Found"},
      {"500 Internal Server Error", L"HTTP/1.1 500 Internal Server Error"},
      {"403 Forbidden", L"HTTP/1.1 403 Forbidden"},
      // A redirect that cannot be followed is no success either.
      {"300 Multiple Choices", L"HTTP/1.1 300 Multiple Choices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TestServer server([&](const SeenRequest&) { return Response(c.status, "<html>nope</html>"); });
    ASSERT_TRUE(server.running());
    Win32HttpClient client;
    // Both methods must throw, and the error page sent with the status must not come back from Get
    // as a result. Only HttpError is caught; any other exception fails the test.
    for (const bool head : {true, false}) {
      try {
        if (head) {
          client.Head(server.Url("/missing.ver"));
        } else {
          client.Get(server.Url("/missing.ver"));
        }
        ADD_FAILURE() << "no HttpError, head=" << head;
      } catch (const HttpError& error) {
        EXPECT_EQ(error.message(), c.message);
      }
    }
  }
}

TEST_F(HttpClientWin, FollowsARedirectToTheBody) {
  // The Location is relative, so the client has to resolve it against the same host and port. Any
  // other path gets a 404, which would make Get throw.
  TestServer server([](const SeenRequest& request) {
    if (request.path == "/old/parcella.ver") {
      return Response("302 Found", "", "Location: /new/parcella.ver\r\n");
    }
    if (request.path == "/new/parcella.ver") return Response("200 OK", "2,0");
    return Response("404 Not Found", "");
  });
  ASSERT_TRUE(server.running());
  Win32HttpClient client;
  EXPECT_EQ(client.Get(server.Url("/old/parcella.ver")), "2,0");
  const std::vector<SeenRequest> seen = server.requests();
  // Two entries because the redirect and its target are separate requests. The check is fatal
  // since seen[1] is read next.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/new/parcella.ver");
  EXPECT_EQ(seen[1].method, "GET");
}

// The first client logs in and asks again, then is destroyed before a second one is created.
// Path=/ makes the cookie valid for both paths, so its absence from the third request can only
// come from the new client.
TEST_F(HttpClientWin, KeepsCookiesForTheClientsLifeOnly) {
  TestServer server([](const SeenRequest& request) {
    if (request.path == "/login") return Response("200 OK", "", "Set-Cookie: visit=42; Path=/\r\n");
    return Response("200 OK", "x");
  });
  ASSERT_TRUE(server.running());
  {
    Win32HttpClient client;
    client.Head(server.Url("/login"));
    client.Get(server.Url("/parcella.ver"));
  }
  Win32HttpClient fresh;
  fresh.Get(server.Url("/parcella.ver"));

  const std::vector<SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // Only the name and value go back to the server; the Path attribute does not.
  EXPECT_EQ(seen[1].Header("cookie"), "visit=42");
  EXPECT_EQ(seen[2].Header("cookie"), "");
}

TEST_F(HttpClientWin, FailedConnectionsThrow) {
  // A port that was just free and has nobody listening on it.
  unsigned short port = 0;
  // Opened only to learn a port number, then closed again so that a connection to it is refused.
  const SOCKET probe = ListenOnLoopback(port);
  ASSERT_NE(probe, INVALID_SOCKET);
  ::closesocket(probe);

  const std::vector<std::wstring> urls = {
      L"http://127.0.0.1:" + std::to_wstring(port) + L"/parcella.ver",
      L"not an address",
  };
  for (const std::wstring& url : urls) {
    SCOPED_TRACE(std::string(url.begin(), url.end()));
    Win32HttpClient client;
    try {
      client.Get(url);
      ADD_FAILURE() << "no HttpError";
    } catch (const HttpError& error) {
      // The text may come from the system and vary with its language, so the test asks only that
      // there is one.
      EXPECT_FALSE(error.message().empty());
    }
  }
}

TEST(HttpErrorText, SystemWordingElseTheNumber) {
  // Finding a character other than a space rules out both an empty text and a blank one.
  EXPECT_NE(HttpErrorText(ERROR_WINHTTP_CANNOT_CONNECT).find_first_not_of(L' '), std::wstring::npos);
  // 0x7FFFFF00 is 2147483392 in decimal. It serves as a code without system text, which brings up
  // the fallback sentence with the number; German is used when no language is given.
  EXPECT_EQ(HttpErrorText(0x7FFFFF00u), L"Verbindung zum Server fehlgeschlagen (Fehler 2147483392)");
  EXPECT_EQ(HttpErrorText(0x7FFFFF00u, TextLanguage::English), L"Connection to the server failed (error 2147483392)");
}

}  // namespace
}  // namespace parcella
