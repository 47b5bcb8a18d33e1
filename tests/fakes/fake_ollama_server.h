/*
 * Serves HTTP/1.1 on loopback through a LoopbackListener that calls serve for each connection.
 * serve reads one whole request, logs it, and picks the path's Mode and normal body under mu_. It
 * then writes the answer outside the lock and shuts the write side. Setters, together with psModel
 * and tagModel, supply the JSON that normalBody wraps; requests and count let a test check what
 * arrived.
 */
#pragma once
// A fake Ollama server on 127.0.0.1 at a free port, for the client's tests on both
// platforms. Its four endpoints answer with bodies shaped as a real server's (fields the
// program ignores included); each endpoint can be told to misbehave instead. Every request
// is logged with its path and body.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "unit/os/loopback_http_server.h"

namespace fakes {

class FakeOllamaServer {
 public:
  // Each mode replaces one path's answer. down closes silently. hang holds without answering.
  // trickle sends the normal answer one byte per 300 ms pause. huge sends a version string of 6
  // MiB. The rest send fixed error or malformed bodies.
  enum class Mode { normal, status500, hang, trickle, brokenJson, wrongTypes, huge, down };

  struct Request {
    std::string method, path, body;
  };

  // Fields are built in declaration order, and listener_ is last, so every other field exists
  // before serve can run.
  FakeOllamaServer()
      : listener_([this](httptest::Socket s, const httptest::LoopbackListener& l) { serve(s, l); }) {}

  std::string address() const { return "127.0.0.1:" + std::to_string(listener_.port()); }

  // What each endpoint answers; "/api/version", "/api/ps", "/api/tags", "/api/generate".
  void mode(const std::string& path, Mode m) {
    std::lock_guard lock(mu_);
    // A later call for the same path replaces the earlier mode; paths never set answer normally.
    modes_[path] = m;
  }
  void version(std::string v) {
    std::lock_guard lock(mu_);
    version_ = std::move(v);
  }
  // The "models" array of /api/ps and /api/tags, as JSON text.
  void loaded(std::string json) {
    std::lock_guard lock(mu_);
    // The text goes between the brackets of {"models":[...]}, so pass comma-joined objects such as
    // psModel results, not a whole array.
    ps_ = std::move(json);
  }
  void installed(std::string json) {
    std::lock_guard lock(mu_);
    tags_ = std::move(json);
  }
  // The whole body of a non-streaming generate answer with a prompt.
  void generated(std::string json) {
    std::lock_guard lock(mu_);
    // Returned unchanged for a known model whose request body contains "prompt".
    generate_ = std::move(json);
  }
  // Model names /api/generate knows; others get 404 {"error": ...}.
  void known(std::vector<std::string> names) {
    std::lock_guard lock(mu_);
    // Replaces the default list, which holds only llama3.1:8b, rather than adding to it.
    known_ = std::move(names);
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mu_);
    return log_;
  }
  int count(const std::string& path) const {
    std::lock_guard lock(mu_);
    int n = 0;
    // Compares the whole request path, so a path with a query string is counted separately.
    for (const auto& r : log_) n += r.path == path;
    return n;
  }

  // A loaded model as /api/ps lists it.
  static std::string psModel(const std::string& name, int64_t size, int64_t vram) {
    // Arguments are spliced in without escaping, so names must not contain quotes or backslashes.
    return "{\"name\":\"" + name + "\",\"model\":\"" + name + "\",\"size\":" + std::to_string(size) +
           ",\"digest\":\"a80c4f17acd5\",\"details\":{\"format\":\"gguf\",\"family\":\"llama\"," +
           "\"parameter_size\":\"8.0B\",\"quantization_level\":\"Q4_K_M\"}," +
           "\"expires_at\":\"2026-12-17T13:00:00.000000+00:00\",\"size_vram\":" +
           std::to_string(vram) + "}";
  }
  // An installed model as /api/tags lists it.
  static std::string tagModel(const std::string& name, int64_t size, const std::string& params,
                              const std::string& quant) {
    return "{\"name\":\"" + name + "\",\"model\":\"" + name +
           "\",\"modified_at\":\"2026-12-01T10:00:00Z\",\"size\":" + std::to_string(size) +
           ",\"digest\":\"365c0bd3c000\",\"details\":{\"parent_model\":\"\",\"format\":\"gguf\"," +
           "\"family\":\"llama\",\"families\":[\"llama\"],\"parameter_size\":\"" + params +
           "\",\"quantization_level\":\"" + quant + "\"}}";
  }

 private:
  static std::string answer(const std::string& status, const std::string& body) {
    // Connection: close with an exact Content-Length lets the client stop at the body's end or at
    // the end of the stream.
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

  static std::string readRequest(httptest::Socket s, const httptest::LoopbackListener& l) {
    std::string in;
    size_t headEnd;
    char buf[65536];
    // Reads until the blank line that ends the headers. A failed readable check or a closed socket
    // yields an empty string, which serve takes as no request.
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
      if (!l.readable(s, -1)) return {};
      int n = int(::recv(s, buf, sizeof buf, 0));
      if (n <= 0) return {};
      in.append(buf, size_t(n));
    }
    std::string head = in.substr(0, headEnd);
    // Only the copy of the headers is lower-cased, so the content-length match ignores case while
    // in keeps the original bytes.
    for (char& c : head) c = char(std::tolower((unsigned char)c));
    size_t length = 0;
    if (size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
      length = std::stoul(head.substr(at + 17));
    // Reads until the body is complete; any bytes beyond it stay in the string and end up in the
    // logged body.
    while (in.size() < headEnd + 4 + length) {
      if (!l.readable(s, -1)) return {};
      int n = int(::recv(s, buf, sizeof buf, 0));
      if (n <= 0) return {};
      in.append(buf, size_t(n));
    }
    return in;
  }

  void serve(httptest::Socket s, const httptest::LoopbackListener& l) {
    std::string request = readRequest(s, l);
    if (request.empty()) return;
    // Splits a request line such as "POST /api/generate HTTP/1.1" at its first two spaces into
    // method and path.
    size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    Request r{request.substr(0, sp1), request.substr(sp1 + 1, sp2 - sp1 - 1),
              request.substr(request.find("\r\n\r\n") + 4)};
    Mode m;
    std::string body;
    {
      // The log and body are built under mu_, and the reply goes out after the lock is released,
      // so a trickle or hang doesn't block the test's setters or requests().
      std::lock_guard lock(mu_);
      log_.push_back(r);
      auto it = modes_.find(r.path);
      m = it == modes_.end() ? Mode::normal : it->second;
      body = normalBody(r);
    }
    switch (m) {
      case Mode::down:
        return;  // closes without an answer
      case Mode::status500:
        httptest::sendAll(s, answer("500 Internal Server Error", "{\"error\":\"boom\"}"));
        break;
      case Mode::hang:
        // Holds the connection through readable with a 60000 wait, then returns without an answer
        // or a shutdown.
        l.readable(s, 60000);
        return;
      case Mode::trickle: {
        std::string a = answer("200 OK", body);
        for (char c : a)
          if (!l.pause(300) || !httptest::sendAll(s, std::string(1, c))) return;
        break;
      }
      case Mode::brokenJson:
        // Cut off inside an object, so a parser meets the end of input.
        httptest::sendAll(s, answer("200 OK", "{\"models\": [ {\"name\": "));
        break;
      case Mode::wrongTypes:
        // Valid JSON with each field of the wrong type: version is a number, models an object, and
        // eval_count a string.
        httptest::sendAll(s, answer("200 OK", "{\"version\": 7, \"models\": {\"name\": 1}, "
                                              "\"eval_count\": \"many\"}"));
        break;
      case Mode::huge: {
        std::string big = "{\"version\":\"" + std::string(6u << 20, 'x') + "\"}";
        httptest::sendAll(s, answer("200 OK", big));
        break;
      }
      case Mode::normal:
        // normalBody marks a not-found answer with a leading "404:", which is stripped here before
        // sending with that status.
        if (body.rfind("404:", 0) == 0)
          httptest::sendAll(s, answer("404 Not Found", body.substr(4)));
        else
          httptest::sendAll(s, answer("200 OK", body));
        break;
    }
#ifdef _WIN32
    ::shutdown(s, SD_SEND);
#else
    ::shutdown(s, SHUT_WR);
#endif
    // After the write side is shut, readable waits up to 2000 so the client can read the whole
    // answer before serve returns.
    l.readable(s, 2000);
  }

  // Called with mu_ held.
  std::string normalBody(const Request& r) const {
    if (r.path == "/api/version") return "{\"version\":\"" + version_ + "\"}";
    // Both arrays start empty, so an untouched server answers {"models":[]}.
    if (r.path == "/api/ps") return "{\"models\":[" + ps_ + "]}";
    if (r.path == "/api/tags") return "{\"models\":[" + tags_ + "]}";
    if (r.path == "/api/generate") {
      std::string model;
      // Takes the name after the first "model":" in the body. With no match, or with a space after
      // the colon, model stays empty and the answer is 404 "model '' not found".
      if (size_t at = r.body.find("\"model\":\""); at != std::string::npos) {
        size_t start = at + 9;
        // 9 is the length of "\"model\":\"", so start is the name's first character.
        model = r.body.substr(start, r.body.find('"', start) - start);
      }
      bool isKnown = false;
      for (const auto& k : known_) isKnown |= k == model;
      if (!isKnown) return "404:{\"error\":\"model '" + model + "' not found\"}";
      // A body without "prompt" counts as a load request: empty response, done_reason "load".
      if (r.body.find("\"prompt\"") == std::string::npos)
        return "{\"model\":\"" + model +
               "\",\"created_at\":\"2026-12-17T12:00:00Z\",\"response\":\"\",\"done\":true,"
               "\"done_reason\":\"load\"}";
      return generate_;
    }
    // Any other path gets 404.
    return "404:{\"error\":\"not found\"}";
  }

  mutable std::mutex mu_;
  std::map<std::string, Mode> modes_;
  std::string version_ = "0.5.7";
  std::string ps_, tags_;
  // Default answer: eval_count 160 over eval_duration 4000000000 ns, i.e. 40 tokens per second.
  std::string generate_ =
      "{\"model\":\"llama3.1:8b\",\"created_at\":\"2026-12-17T12:00:00Z\",\"response\":\"Blue.\","
      "\"done\":true,\"done_reason\":\"length\",\"context\":[1,2,3],\"total_duration\":5000000000,"
      "\"load_duration\":1000000,\"prompt_eval_count\":26,\"prompt_eval_duration\":130000000,"
      "\"eval_count\":160,\"eval_duration\":4000000000}";
  std::vector<std::string> known_ = {"llama3.1:8b"};
  std::vector<Request> log_;
  httptest::LoopbackListener listener_;  // last: stops serving before the fields go
};

}  // namespace fakes
