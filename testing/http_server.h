#pragma once
// A local HTTP(S) server for tests: binds 127.0.0.1 on a free port, serves its handlers on its
// own threads and stops by itself in the destructor (stalled replies are released first).
//
// Files are put under a path and served to GET and POST alike (route files, configuration-centre
// replies, package files). Faults are injected per path, for a number of requests or for ever.
// Every request is counted and recorded; the peak number of replies in flight at once is kept.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Testing {

enum class HttpFault {
  None,
  NotFound,     // 404 with a small text body
  ServerError,  // 500
  WrongBody,    // 200, right length, one byte changed (digest mismatch)
  Stall,        // 200 and headers, then no byte until the server stops
  CutMidBody,   // 200, full Content-Length announced, half the bytes, then the connection closes
  HtmlPage,     // 200 with an HTML error page in place of the content
};

struct RecordedRequest {
  std::string Method;
  std::string Path;
  std::string Query;  // raw query text, after "?"
  std::string Body;
  std::multimap<std::string, std::string> Headers;
};

class HttpServer {
 public:
  // Plain HTTP.
  HttpServer();
  // HTTPS with the given PEM certificate and key.
  HttpServer(const std::string& cert_file, const std::string& key_file);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const;
  // "http://127.0.0.1:<port>" (or https).
  std::string BaseUrl() const;

  // Serves body at path (starting with "/") to GET and POST.
  void Put(const std::string& path, std::string body, std::string content_type = "application/octet-stream");
  void Remove(const std::string& path);
  // The next `times` requests of path get the fault (times < 0: every request).
  void SetFault(const std::string& path, HttpFault fault, int times = -1);
  // Bodies are sent in chunks of chunk_bytes with a pause of delay_ms between chunks (0: at once).
  void SetThrottle(std::size_t chunk_bytes, int delay_ms);

  int Hits(const std::string& path) const;
  int TotalHits() const;
  int PeakConcurrency() const;
  std::vector<RecordedRequest> Requests() const;
  void ResetStats();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes a self-signed certificate for 127.0.0.1 (and "localhost") with the openssl tool into
// dir as cert.pem and key.pem; returns false when the tool failed.
bool MakeSelfSignedCert(const std::string& dir);

}  // namespace Testing
