// SPDX-License-Identifier: MIT
#include "host/common/messages.h"

#include <iostream>
#include <new>

#include "host/common/host_error.h"

namespace km::host {

// Turns a failure into one prefixed line on standard error and an exit status, with ReportFailure
// choosing both by the exception's type.
void PrintError(const std::string& message) { std::cerr << ErrorPrefix << message << std::endl; }

void PrintWarning(const std::string& message) {
  std::cerr << WarningPrefix << message << std::endl;
}

int Fail(int status, const std::string& message) {
  PrintError(message);
  return status;
}

int ReportFailure(std::exception_ptr failure, const std::string& helpHint) {
  try {
    // failure must hold an exception, as rethrowing a null pointer is undefined. Handlers are
    // tried in order, so the types derived from HostError come before std::exception, which would
    // otherwise catch them and return 1.
    std::rethrow_exception(failure);
  } catch (const Interrupted& e) {
    std::cerr << ProgramPrefix << e.what() << std::endl;
    return ExitInterrupted;
  } catch (const UsageError& e) {
    return Fail(ExitUsage, e.what() + helpHint);
  } catch (const BrokenPipe&) {
    // The reader has all it wanted (| head, | ffmpeg -frames:v N): a filter
    // ends quietly, as yes | head does.
    return ExitSuccess;
  } catch (const std::bad_alloc&) {
    return Fail(ExitFailure,
                "out of memory: try a smaller --size, fewer --jobs or a smaller --memory budget");
  } catch (const std::exception& e) {
    return Fail(ExitFailure, e.what());
  } catch (...) {
    // Reached by a thrown value that is not a std::exception, such as an int.
    return Fail(ExitFailure, "an unknown error");
  }
}

}  // namespace km::host
