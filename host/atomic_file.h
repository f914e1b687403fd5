// A file that appears whole or not at all: written to a temporary file in the
// same directory and renamed over the target only when complete.
#pragma once

#include <cstdio>
#include <string>

namespace kmhost {

class AtomicFile {
 public:
  // Creates the temporary file beside path. Throws HostError when the
  // directory cannot take it.
  explicit AtomicFile(std::string path);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::FILE* stream() { return stream_; }
  const std::string& path() const { return path_; }

  // Flushes and closes the temporary file and renames it to path. Throws
  // HostError (and removes the temporary file) when any step fails.
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

}  // namespace kmhost
