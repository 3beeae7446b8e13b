// Linked into every test executable: before any test runs, sets the variables through which
// tests find the repository, its fixtures and (tests built with DRIVER) the headless driver,
// unless the environment already names them.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("ZORVANE_SOURCE_DIR", ZORVANE_TEST_SOURCE_DIR, 0);
    setenv("ZORVANE_FIXTURES", ZORVANE_TEST_FIXTURES, 0);
#ifdef ZORVANE_TEST_DRIVER
    setenv("ZORVANE_DRIVER", ZORVANE_TEST_DRIVER, 0);
#endif
  }
};

const TestEnvironment kTestEnvironment;

}  // namespace
