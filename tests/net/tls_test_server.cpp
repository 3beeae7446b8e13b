#include "net/tls_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "util/text.h"

namespace zorvane::testing {
namespace {

// Setup failures abort after printing OpenSSL's error queue, since a test cannot run without the
// server.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "tls test server: %s\n", what);
  ERR_print_errors_fp(stderr);
  std::abort();
}

// Frees both on destruction; the OpenSSL free functions take null, so a half-made pair is fine.
struct KeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~KeyAndCert() {
    EVP_PKEY_free(key);
    X509_free(cert);
  }
};

// The extension is appended at the end (-1). The certificate keeps its own copy, so the local one
// is freed.
void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (!ext || !X509_add_ext(cert, ext, -1)) die("extension");
  X509_EXTENSION_free(ext);
}

// A certificate for `common_name`; self-signed when `issuer` is null.
void make_certificate(KeyAndCert& out, const char* common_name, const KeyAndCert* issuer,
                      long serial) {
  out.key = EVP_EC_gen("P-256");
  if (!out.key) die("key");
  out.cert = X509_new();
  X509* x = out.cert;
  // Version value 2 means an X.509 v3 certificate, which the extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  // Valid from an hour ago until two days from now, so a small clock difference cannot make it not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 2 * 86400);
  X509_set_pubkey(x, out.key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate names itself as issuer.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->cert) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer certificate in the context lets "hash" and "keyid:always" compute the key
  // identifiers.
  X509V3_set_ctx(&ctx, issuer ? issuer->cert : x, x, nullptr, nullptr, 0);
  add_extension(x, &ctx, NID_subject_key_identifier, "hash");
  if (issuer) {
    add_extension(x, &ctx, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(x, &ctx, NID_key_usage, "critical,digitalSignature");
    add_extension(x, &ctx, NID_ext_key_usage, "serverAuth");
    add_extension(x, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(x, &ctx, NID_authority_key_identifier, "keyid:always");
  } else {
    add_extension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // Signed with the issuer's key, or with its own key when self-signed.
  if (!X509_sign(x, issuer ? issuer->key : out.key, EVP_sha256())) die("sign");
}

void write_pem(const std::filesystem::path& path, X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // Copies the PEM text out of the memory BIO before the BIO is freed.
  long length = BIO_get_mem_data(bio, &data);
  std::ofstream(path, std::ios::binary).write(data, length);
  BIO_free(bio);
}

}  // namespace

// Names match without regard to ASCII case; the first match wins, and nullopt means absent.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::equals_ignore_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

std::string http_response(int status, std::string_view reason,
                          const std::vector<std::string>& headers, std::string_view body,
                          bool declare_length) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  for (const std::string& h : headers) out += h + "\r\n";
  // With declare_length false, the client can only find the body's end when the connection closes,
  // which "Connection: close" announces.
  if (declare_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

TlsTestServer::Handler answer(std::string response) {
  // The same response answers every request.
  return [response = std::move(response)](const HttpRequest&, ServerConnection& c) {
    c.send(response);
  };
}

struct TlsTestServer::Tls {
  KeyAndCert ca;
  KeyAndCert other_ca;
  KeyAndCert server;
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

class TlsTestServer::Connection : public ServerConnection {
 public:
  Connection(TlsTestServer& server, SSL* ssl) : server_(server), ssl_(ssl) {}
  bool send(std::string_view bytes) override {
    while (!bytes.empty()) {
      // SSL_write may take only part of the bytes, so the loop sends the rest. It returns false
      // once the peer is gone.
      const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  void stall(std::chrono::milliseconds limit) override {
    std::unique_lock lock(server_.mu_);
    // Returns early when the server stops, so the destructor never waits out a long stall.
    server_.stop_cv_.wait_for(lock, limit, [&] { return server_.stopping_.load(); });
  }

 private:
  TlsTestServer& server_;
  SSL* ssl_;
};

TlsTestServer::TlsTestServer(const std::filesystem::path& dir, Handler handler)
    : TlsTestServer(dir, std::move(handler), Options{}) {}

TlsTestServer::TlsTestServer(const std::filesystem::path& dir, Handler handler, Options options)
    : tls_(std::make_unique<Tls>()), ca_file_(dir / "test-ca.pem"), handler_(std::move(handler)) {
  // A client that hangs up mid-answer must not end the test program (the program itself
  // ignores SIGPIPE process-wide too).
  std::signal(SIGPIPE, SIG_IGN);
  // Distinct serials 1, 2 and 3 for the three certificates.
  make_certificate(tls_->ca, "Zorvane Test Authority", nullptr, 1);
  make_certificate(tls_->other_ca, "Unknown Authority", nullptr, 2);
  make_certificate(tls_->server, "127.0.0.1",
                   options.untrusted_certificate ? &tls_->other_ca : &tls_->ca, 3);
  write_pem(ca_file_, tls_->ca.cert);

  tls_->ctx = SSL_CTX_new(TLS_server_method());
  if (!tls_->ctx || SSL_CTX_use_certificate(tls_->ctx, tls_->server.cert) != 1 ||
      SSL_CTX_use_PrivateKey(tls_->ctx, tls_->server.key) != 1) {
    die("context");
  }

  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) die("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  addr.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 16) != 0) {
    die("bind");
  }
  socklen_t length = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  // Writing to this pipe wakes the accept loop's poll at shutdown.
  if (pipe2(wake_pipe_, O_CLOEXEC) != 0) die("pipe");
  acceptor_ = std::thread([this] { accept_loop(); });
}

TlsTestServer::~TlsTestServer() {
  {
    std::lock_guard lock(mu_);
    // Set under mu_, so a stall's wait cannot miss the change between checking and sleeping.
    stopping_ = true;
  }
  stop_cv_.notify_all();
  [[maybe_unused]] ssize_t ignored = write(wake_pipe_[1], "x", 1);
  // The acceptor is joined first, so no new connection thread is added after the swap below.
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    threads.swap(connections_);
  }
  // Joined outside the lock, because serve() takes mu_.
  for (std::thread& t : threads) t.join();
  close(listen_fd_);
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
}

std::string TlsTestServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<HttpRequest> TlsTestServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void TlsTestServer::set_handler(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

void TlsTestServer::accept_loop() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    // The one-second poll limit rechecks stopping_ even if no wake byte comes.
    if (poll(fds, 2, 1000) <= 0) continue;
    // A readable wake pipe stops the loop even while a connection waits.
    if (fds[1].revents) break;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void TlsTestServer::serve(int fd) {
  // No read may hang a test: a silent client is dropped after ten seconds.
  timeval timeout{10, 0};
  // A ten-second receive timeout keeps a silent client from holding its thread forever.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(tls_->ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string raw;
    char buf[4096];
    // Reads until the blank line that ends the head, or 64 KiB. Any body is not read.
    while (raw.find("\r\n\r\n") == std::string::npos && raw.size() < 65536) {
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) break;
      raw.append(buf, static_cast<size_t>(n));
    }
    const size_t end = raw.find("\r\n\r\n");
    if (end != std::string::npos) {
      HttpRequest request;
      // The head keeps the last header line's "\r\n", so the header loop finds the end of every
      // line.
      std::string_view head(raw.data(), end + 2);
      size_t line_end = head.find("\r\n");
      std::string_view line = head.substr(0, line_end);
      // "GET /x HTTP/1.1" splits at its two spaces into method "GET" and target "/x".
      const size_t sp1 = line.find(' ');
      const size_t sp2 = line.find(' ', sp1 + 1);
      request.method = std::string(line.substr(0, sp1));
      request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
      for (size_t pos = line_end + 2; pos < head.size();) {
        const size_t next = head.find("\r\n", pos);
        std::string_view h = head.substr(pos, next - pos);
        const size_t colon = h.find(':');
        if (colon != std::string_view::npos) {
          std::string_view value = h.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
          request.headers.emplace_back(std::string(h.substr(0, colon)), std::string(value));
        }
        pos = next + 2;
      }
      Handler handler;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(request);
        // The handler is copied under the lock and run outside it, so set_handler and stall can
        // take mu_ meanwhile.
        handler = handler_;
      }
      Connection connection(*this, ssl);
      if (handler) handler(request, connection);
    }
    // Shutdown is sent only on a connection whose handshake succeeded.
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  close(fd);
}

}  // namespace zorvane::testing
