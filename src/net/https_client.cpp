/*
 * Runs GETs over one libcurl easy handle per client. get resets the handle, sets every option and
 * points the header and write callbacks at a Transfer on its stack. The header callback rebuilds
 * the head from each status line and hands it to on_head at the blank line that ends the final
 * head; the body callback forwards each piece to on_chunk. Either callback aborts libcurl by
 * returning 0 after recording a refusal. get then turns the refusal, the libcurl code and whether
 * a head arrived into a RequestFailure.
 */
#include "net/https_client.h"

#include <curl/curl.h>

#include "net/curl_library.h"

#include "util/text.h"

namespace zorvane::net {
namespace {

// The front loses only blanks and tabs, the back also CR and LF, so " text/plain\r\n" becomes
// "text/plain".
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Accepts digits only, at most 19 of them, so the value stays below 10^19 and cannot wrap a
// uint64_t, whose limit is about 1.8·10^19. Empty text, a sign or a blank gives none. Also reads
// the three-digit status code.
std::optional<uint64_t> parse_length(std::string_view s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// One transfer's view of the response, fed by libcurl's callbacks.
struct Transfer {
  ResponseHandler* handler = nullptr;
  ResponseHead head;
  // Once set, later header lines are trailers and are ignored.
  bool head_done = false;
  // Set by any Transfer-Encoding header, whatever its value.
  bool chunked = false;
  std::optional<Error> refusal;  // set when the handler refused
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (t->head_done) return n;  // trailers
  if (text::equals_ignore_ascii_case(line.substr(0, 5), "http/")) {
    // A new status line: an interim (1xx) answer's headers are forgotten.
    t->head = ResponseHead{};
    t->chunked = false;
    const size_t space = line.find(' ');
    // For "HTTP/1.1 200 OK" the blank is at 8, so the line needs at least 12 bytes and "200" is
    // taken. A line that is too short or has a non-digit code leaves status 0.
    if (space != std::string_view::npos && line.size() >= space + 4) {
      auto code = parse_length(line.substr(space + 1, 3));
      if (code) t->head.status = static_cast<uint16_t>(*code);
    }
    return n;
  }
  if (trim_ows(line).empty()) {
    // The blank line after a 1xx head delivers nothing and leaves head_done false, so the next
    // status line starts the head over.
    if (t->head.status >= 100 && t->head.status < 200) return n;
    // A length declared together with a transfer coding is dropped.
    if (t->chunked) t->head.content_length.reset();
    t->head_done = true;
    Status verdict = t->handler->on_head(t->head);
    // Returning a count other than n makes libcurl abort, and get reports this refusal ahead of
    // libcurl's own error.
    if (!verdict.ok()) {
      t->refusal = std::move(verdict).error();
      return 0;  // ends the transfer
    }
    return n;
  }
  const size_t colon = line.find(':');
  // Lines without a colon are skipped.
  if (colon == std::string_view::npos) return n;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  // Leading and trailing blanks and the line end are not part of a header's value.
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (text::equals_ignore_ascii_case(name, "content-type")) {
    // The first header of each kind wins. A Content-Length that does not parse stays none, so a
    // later one can still fill it.
    if (!t->head.content_type) t->head.content_type = std::string(value);
  } else if (text::equals_ignore_ascii_case(name, "content-length")) {
    if (!t->head.content_length) t->head.content_length = parse_length(value);
  } else if (text::equals_ignore_ascii_case(name, "transfer-encoding")) {
    t->chunked = true;
  }
  return n;
}

// Each piece reaches on_chunk in arrival order; a refusal is stored and the 0 return stops the
// transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (n == 0) return 0;
  Status verdict = t->handler->on_chunk(std::string_view(data, n));
  if (!verdict.ok()) {
    t->refusal = std::move(verdict).error();
    return 0;
  }
  return n;
}

}  // namespace

std::string describe_failure(std::string_view phrase, std::string_view url) {
  std::string out(phrase);
  out += " for url (";
  out += url;
  out += ')';
  return out;
}

// "text/html; charset=utf-8" gives "text/html". A control byte other than tab, or a byte above
// 0x7E, gives "".
std::string media_type(const std::optional<std::string>& content_type) {
  if (!content_type) return "";
  for (unsigned char c : *content_type) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return "";
  }
  std::string_view value = *content_type;
  value = value.substr(0, value.find(';'));
  return std::string(trim_ows(value));
}

// Owns the easy handle; `lib` is kept because the handle must be freed through it.
struct HttpsClient::Impl {
  ClientOptions options;
  const CurlLibrary* lib = nullptr;
  CURL* curl = nullptr;
  ~Impl() {
    if (curl) lib->easy_cleanup(curl);
  }
};

HttpsClient::HttpsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpsClient::HttpsClient(HttpsClient&&) noexcept = default;
HttpsClient& HttpsClient::operator=(HttpsClient&&) noexcept = default;
HttpsClient::~HttpsClient() = default;

// Both a missing library and a handle that cannot be made fail with the same builder phrase.
Result<HttpsClient> HttpsClient::create(ClientOptions options) {
  const CurlLibrary* lib = curl_library();
  if (lib == nullptr) return make_error(std::string(kBuilderError));
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->lib = lib;
  impl->curl = lib->easy_init();
  if (!impl->curl) return make_error(std::string(kBuilderError));
  return HttpsClient(std::move(impl));
}

std::optional<RequestFailure> HttpsClient::get(const std::string& url,
                                               const std::vector<std::string>& headers,
                                               ResponseHandler& handler) {
  CURL* curl = impl_->curl;
  const CurlLibrary& lib = *impl_->lib;
  const ClientOptions& options = impl_->options;
  // Clears whatever options the previous request left on the reused handle.
  lib.easy_reset(curl);
  Transfer transfer;
  transfer.handler = &handler;

  struct curl_slist* header_list = nullptr;
  // Headers go out in the caller's order; the list is freed on every path after the options are
  // set.
  for (const std::string& h : headers) header_list = lib.slist_append(header_list, h.c_str());
  // libcurl sends "Accept: */*" itself and no User-Agent unless one is set.
  const long timeout_ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(options.total_timeout).count());
  // Chained with && so the first option libcurl rejects stops the rest. The default 20 s limit
  // becomes 20000 ms. An empty CURLOPT_PROXY makes libcurl use no proxy, including one named by
  // the environment.
  bool set_ok = lib.easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
                // The path goes out exactly as the caller checked it.
                lib.easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_HTTPHEADER, header_list) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header_line) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
                lib.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (set_ok && options.user_agent) {
    set_ok = lib.easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent->c_str()) == CURLE_OK;
  }
  // CAPATH is cleared so the named bundle is the only source of roots.
  if (set_ok && options.ca_bundle) {
    const std::string bundle = options.ca_bundle->string();
    set_ok = lib.easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str()) == CURLE_OK &&
             lib.easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!set_ok) {
    lib.slist_free_all(header_list);
    // Option failures happen before any connection, so they count as no response.
    return RequestFailure{RequestFailure::Kind::kNoResponse, describe_failure(kBuilderError, url)};
  }
  const CURLcode code = lib.easy_perform(curl);
  lib.slist_free_all(header_list);
  // Resets again so the handle keeps no pointers to this stack Transfer or the freed header list.
  lib.easy_reset(curl);

  // Checked first, since a refusal also leaves libcurl with a write error code.
  if (transfer.refusal) {
    return RequestFailure{RequestFailure::Kind::kRefused, std::move(transfer.refusal->message)};
  }
  // Success needs both a clean finish and a delivered head.
  if (code == CURLE_OK && transfer.head_done) return std::nullopt;
  const RequestFailure::Kind kind =
      transfer.head_done ? RequestFailure::Kind::kBody : RequestFailure::Kind::kNoResponse;
  // A server that stops answering is not one that answered badly; the text must not say so.
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // Keeps the kind, so a time-out before the head is kNoResponse and one during the body is
    // kBody.
    return RequestFailure{kind, describe_failure(kTimeoutError, url), true};
  }
  // A failure after the head is described as a body decode error; one before it is described as a
  // send error.
  return RequestFailure{kind,
                        describe_failure(transfer.head_done ? kDecodeError : kSendError, url)};
}

}  // namespace zorvane::net
