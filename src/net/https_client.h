// The program's HTTPS client on libcurl with OpenSSL: one GET at a time, https only, server
// certificates verified (against the system's trust store unless the caller names its own
// roots), redirects never followed, one total time limit over the whole exchange, no proxy.
//
// A response is handed to a `ResponseHandler` in two steps: its head (status, first
// Content-Type, declared length) once every header has arrived, then the body in the chunks in
// which it arrives. Either step may refuse, which ends the transfer at once; a head refused
// because of its declared length therefore costs no body. A failure is described by a short
// English phrase followed by " for url ({})" ("error sending request for url (https://...)");
// a request that ran out of time says so ("operation timed out for url (...)").
//
// Thread-compatible: a client serves one request at a time; make one per operation.
#ifndef ZORVANE_NET_HTTPS_CLIENT_H_
#define ZORVANE_NET_HTTPS_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace zorvane::net {

// The failure phrases.
inline constexpr std::string_view kBuilderError = "builder error";
inline constexpr std::string_view kSendError = "error sending request";
inline constexpr std::string_view kDecodeError = "error decoding response body";
inline constexpr std::string_view kBodyError = "request or response body error";
inline constexpr std::string_view kTimeoutError = "operation timed out";

// "{phrase} for url ({url})"
std::string describe_failure(std::string_view phrase, std::string_view url);

struct ClientOptions {
  std::chrono::seconds total_timeout{20};
  std::optional<std::string> user_agent;  // none: no User-Agent header at all
  // Roots the server certificate must chain to, replacing the system's store. Tests name
  // their own authority here; verification itself can never be turned off.
  std::optional<std::filesystem::path> ca_bundle;
};

struct ResponseHead {
  uint16_t status = 0;
  // The value of the first Content-Type header, raw; none when there is none.
  std::optional<std::string> content_type;
  // Content-Length, when the response declares one (and does not use a transfer coding).
  std::optional<uint64_t> content_length;
};

// The media type of a Content-Type value the way the program compares it: the text before
// the first ';', white space trimmed; empty when the value is missing or holds a byte other
// than tab and printable ASCII.
std::string media_type(const std::optional<std::string>& content_type);

// Receives one response. REQUIRES: implementations do not throw.
class ResponseHandler {
 public:
  virtual ~ResponseHandler() = default;
  // Called once, with the final response's head. An error ends the transfer before the body.
  virtual Status on_head(const ResponseHead& head) = 0;
  // Called for each piece of the body, in order. An error ends the transfer.
  virtual Status on_chunk(std::string_view bytes) = 0;
};

// Why a request did not complete.
struct RequestFailure {
  enum class Kind {
    kNoResponse,  // no head arrived: address, connection, TLS, time-out
    kBody,        // the body broke off after the head (connection lost, time-out)
    kRefused,     // the handler refused the head or a chunk; `message` is its text
  };
  Kind kind = Kind::kNoResponse;
  // kNoResponse: "error sending request for url (...)"; kBody: "error decoding response body
  // for url (...)"; either of them "operation timed out for url (...)" when the total time
  // limit ended it; kRefused: the handler's error text.
  std::string message;
  // The total time limit ran out (kNoResponse or kBody).
  bool timed_out = false;
};

class HttpsClient {
 public:
  // Fails with "builder error" when libcurl cannot give a handle.
  static Result<HttpsClient> create(ClientOptions options);

  HttpsClient(HttpsClient&&) noexcept;
  HttpsClient& operator=(HttpsClient&&) noexcept;
  ~HttpsClient();

  // GETs `url` (https only) with the extra `headers` ("Name: value"). Answers none when the
  // whole body was delivered to `handler`. `handler` must outlive the call.
  std::optional<RequestFailure> get(const std::string& url, const std::vector<std::string>& headers,
                                    ResponseHandler& handler);

 private:
  struct Impl;
  explicit HttpsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::net

#endif  // ZORVANE_NET_HTTPS_CLIENT_H_
