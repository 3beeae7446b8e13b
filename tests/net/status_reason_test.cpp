/*
 * status_text joins a code with its standard reason phrase. Codes without a phrase, such as 299
 * and 599, get "<unknown status code>".
 */
#include "net/status_reason.h"

#include <gtest/gtest.h>

namespace zorvane::net {
namespace {

TEST(StatusReasonTest, NamesCodesTheStandardWay) {
  EXPECT_EQ(status_text(200), "200 OK");
  EXPECT_EQ(status_text(204), "204 No Content");
  EXPECT_EQ(status_text(301), "301 Moved Permanently");
  EXPECT_EQ(status_text(302), "302 Found");
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(418), "418 I'm a teapot");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace zorvane::net
