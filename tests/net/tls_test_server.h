// A small HTTPS server on 127.0.0.1 for the tests of everything that talks to the vendor:
// it makes its own certificate authority and server certificate (for 127.0.0.1 and localhost)
// when it starts, writes the authority's certificate to a PEM file the client can trust, and
// answers each connection with a handler that writes raw bytes, so a test can send any status,
// header or body, stop half-way or stall. One request per connection.
//
// Thread-safe: the handler runs on the connection's own thread; `requests()` may be read from
// any thread. The destructor ends stalled handlers and joins every thread.
#ifndef ZORVANE_TESTS_NET_TLS_TEST_SERVER_H_
#define ZORVANE_TESTS_NET_TLS_TEST_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zorvane::testing {

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  // The first header named `name` (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
};

class ServerConnection {
 public:
  virtual ~ServerConnection() = default;
  // Writes bytes to the client; false when the client has gone.
  virtual bool send(std::string_view bytes) = 0;
  // Waits until the server is being destroyed or `limit` passed.
  virtual void stall(std::chrono::milliseconds limit) = 0;
};

// A complete HTTP/1.1 response with "Connection: close". `headers` are whole lines without the
// line end; Content-Length is added unless `declare_length` is false.
std::string http_response(int status, std::string_view reason,
                          const std::vector<std::string>& headers, std::string_view body,
                          bool declare_length = true);

class TlsTestServer {
 public:
  using Handler = std::function<void(const HttpRequest&, ServerConnection&)>;
  struct Options {
    // Sign the server certificate with a second authority that is not in ca_file().
    bool untrusted_certificate = false;
  };

  // Starts listening on 127.0.0.1 at a free port; writes the trusted authority to
  // `dir`/test-ca.pem. Aborts the test program when OpenSSL or the socket cannot be set up.
  TlsTestServer(const std::filesystem::path& dir, Handler handler);
  TlsTestServer(const std::filesystem::path& dir, Handler handler, Options options);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "https://127.0.0.1:PORT"
  std::string origin() const;
  const std::filesystem::path& ca_file() const { return ca_file_; }
  // Every request read so far, in arrival order.
  std::vector<HttpRequest> requests() const;
  // Replaces the handler for later connections.
  void set_handler(Handler handler);

 private:
  class Connection;
  void accept_loop();
  void serve(int fd);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  std::filesystem::path ca_file_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable stop_cv_;
  Handler handler_;                       // guarded by mu_
  std::vector<HttpRequest> requests_;     // guarded by mu_
  std::vector<std::thread> connections_;  // guarded by mu_
  std::thread acceptor_;
};

// A handler that serves every request with `response`.
TlsTestServer::Handler answer(std::string response);

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_NET_TLS_TEST_SERVER_H_
