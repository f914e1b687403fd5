// SPDX-License-Identifier: MIT
// A file that appears whole or not at all. It is opened when the object is
// made, before any work is done, so a path that cannot take a file fails at
// once; it is written unnamed where the filesystem allows (Linux O_TMPFILE:
// a killed run leaves nothing behind) or as a hidden temporary file in the
// same directory, and given its name only by Commit.
#pragma once

#include <cstdio>
#include <string>

namespace km::host {

class AtomicFile {
 public:
  // Opens the unnamed or temporary file in path's directory. Throws
  // HostError when the directory cannot take it, or path is a directory.
  explicit AtomicFile(std::string path);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::FILE* stream() { return stream_; }
  const std::string& path() const { return path_; }

  // Flushes and closes the file and gives it its name, replacing any file of
  // that name. Throws HostError (and removes the temporary file) when any
  // step fails, and Interrupted when the run was interrupted before.
  void Commit();

 private:
  int OpenUnnamed(const std::string& dir);
  int OpenNamed(const std::string& dir, const std::string& hidden);
  void Forget();

  std::string path_;
  std::string temporary_;  // the hidden name, once the file has one
  std::FILE* stream_ = nullptr;
  int slot_ = -1;          // in the interrupt handlers' table of files to remove
  bool unnamed_ = false;
  bool committed_ = false;
};

// The hidden name pattern (mkstemp's XXXXXX at the end) a file called name
// is written under before Commit names it: ".NAME.PID.XXXXXX", PID being this
// process's id.
std::string HiddenName(const std::string& name);

// Makes the directory a file of a sequence goes into (with its parents, as
// mkdir -p does) and checks that files can be created there, before the
// first frame. Throws HostError.
void PrepareSequenceDirectory(const std::string& firstPath);

}  // namespace km::host
