// The system's message for an OS error, in the one form the program shows. Thread-safe.
#ifndef ZORVANE_UTIL_OS_ERROR_H_
#define ZORVANE_UTIL_OS_ERROR_H_

#include <string>

#include "util/result.h"

namespace zorvane {

// "No such file or directory (os error 2)"
std::string os_error_text(int error_number);
// The same for the calling thread's current errno.
std::string last_os_error_text();
inline Error os_error(int error_number) { return make_error(os_error_text(error_number)); }

}  // namespace zorvane

#endif  // ZORVANE_UTIL_OS_ERROR_H_
