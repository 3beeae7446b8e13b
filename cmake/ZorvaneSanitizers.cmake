# Checked builds for development, each in a build folder of its own:
#   cmake -B build-asan -DZORVANE_SANITIZE_ADDRESS=ON   (AddressSanitizer and UBSan)
#   cmake -B build-tsan -DZORVANE_SANITIZE_THREAD=ON    (ThreadSanitizer)
# Every target of the tree, tests and benchmarks included, is built with the same checks, so a
# test run reports the first bad access or data race in the core. The two cannot share a build.
option(ZORVANE_SANITIZE_ADDRESS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZORVANE_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)

if(ZORVANE_SANITIZE_ADDRESS AND ZORVANE_SANITIZE_THREAD)
  message(FATAL_ERROR "ZORVANE_SANITIZE_ADDRESS and ZORVANE_SANITIZE_THREAD cannot share a build")
endif()

if(ZORVANE_SANITIZE_ADDRESS)
  # Undefined behaviour stops the program like a bad access does, so no test passes over it.
  set(zorvane_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(ZORVANE_SANITIZE_THREAD)
  set(zorvane_sanitizer_flags -fsanitize=thread)
endif()

if(zorvane_sanitizer_flags)
  add_compile_options(${zorvane_sanitizer_flags} -fno-omit-frame-pointer)
  add_link_options(${zorvane_sanitizer_flags})
endif()
