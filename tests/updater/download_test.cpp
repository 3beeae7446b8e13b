/*
 * Exercises download_update against a loopback vendor server: the requested version must match the
 * manifest, the response must agree with the manifest's size, leading bytes and SHA-256, and only
 * then does the installer take its final name in an owner-only folder. The fixture turns each
 * result into its JSON or its error text, so every case compares one string. Other tests cover the
 * process-wide busy flag held by UpdateBusyGuard while a download runs, links in the folder, and
 * the standalone checks verify_installer_bytes, installer_path_for and check_for_update.
 */
#include "updater/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <mutex>

#include "net/tls_test_server.h"
#include "testing/testing.h"
#include "updater/test_vendor.h"
#include "updater/update_test_support.h"

namespace zorvane::updater {
namespace {

using test::manifest_json;
using test::ManifestFields;
using test::Vendor;
using testing::http_response;
using testing::HttpRequest;
using testing::ServerConnection;
using testing::TempDir;
using testing::TlsTestServer;

namespace fs = std::filesystem;

class DownloadTest : public ::testing::Test {
 protected:
  // Nothing creates this folder ahead of a download, which is why refusals can assert that it does
  // not exist.
  fs::path folder() const { return dir_.path() / "cache" / "cn.pellora.zorvane" / "update"; }
  // Named after the requested version, not the asset path the server serves
  // (/downloads/zorvane-0.2.26-setup.run).
  fs::path installer() const { return folder() / "zorvane-update-0.2.26.run"; }
  std::string download(const std::string& version = "0.2.26") {
    Result<DownloadResult> r = download_update(version, vendor_.service(), folder());
    // Success and failure both become one string: the result's JSON, or the error message.
    return r.ok() ? to_json(*r) : r.error().message;
  }

  TempDir dir_;
  // Declared after dir_ so that dir_ is built first, since members initialise in declaration
  // order.
  Vendor vendor_{dir_.path()};
};

TEST_F(DownloadTest, LeavesTheVerifiedInstallerInThePrivateFolder) {
  EXPECT_EQ(download(), R"({"version":"0.2.26","displaySize":"4.0 MB"})");
  EXPECT_EQ(testing::read_file(installer()), test::installer_bytes());
  // No .part left means the verified bytes were renamed into place, not left half-written.
  EXPECT_FALSE(fs::exists(installer().string() + ".part"));
  struct stat st {};
  ASSERT_EQ(stat(folder().c_str(), &st), 0);
  // The 07777 mask also takes in the setuid, setgid and sticky bits, so the folder must be exactly
  // owner rwx.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(installer().c_str(), &st), 0);
  // Only the group and other bits are checked on the installer; the owner's bits may be anything.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(vendor_.server().requests().back().target, "/downloads/zorvane-0.2.26-setup.run");
  // The User-Agent carries the running version, 0.2.25, not the one being fetched.
  EXPECT_EQ(vendor_.server().requests().back().header("User-Agent"), "Zorvane/0.2.25");
  EXPECT_FALSE(test::update_flag_held());
}

TEST_F(DownloadTest, ReplacesAnOlderInstallerAndALeftoverPartFile) {
  fs::create_directories(folder());
  // The existing folder starts at 0744, to show that the download tightens it back to owner-only.
  fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  testing::write_file(installer(), "old installer");
  testing::write_file(installer().string() + ".part", "half of an earlier download");
  const std::string shouting = test::sha256_hex(test::installer_bytes());
  std::string upper;
  for (char c : shouting) upper += static_cast<char>(toupper(c));
  // An upper-case hex digest in the manifest is still accepted, so the digest comparison ignores
  // case.
  vendor_.set_release(test::installer_bytes(), ManifestFields{.sha256 = upper});
  EXPECT_EQ(download(), R"({"version":"0.2.26","displaySize":"4.0 MB"})");
  EXPECT_EQ(testing::read_file(installer()), test::installer_bytes());
  EXPECT_FALSE(fs::exists(installer().string() + ".part"));
  EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::owner_all);
}

TEST_F(DownloadTest, RefusesVersionsThatDoNotMatchTheManifest) {
  struct Case {
    const char* requested;
    ManifestFields fields;
    const char* text;
  };
  // The first four cases all give the changed-release text: a different listed version, build
  // metadata the manifest lacks, and requests equal to or older than the running 0.2.25 even when
  // they match the manifest. In the last two, "abc" with a valid manifest is reported as an
  // invalid request, but with a manifest listing "0.2" the manifest's format error wins, so the
  // manifest's version is validated first.
  const Case cases[] = {
      {"0.2.26",
       {.version = "0.2.27", .asset_path = "/downloads/z-0.2.27-setup.run"},
       "官网版本已经变化，请重新检查更新"},
      {"0.2.26+build", {}, "官网版本已经变化，请重新检查更新"},
      {"0.2.25", {.version = "0.2.25"}, "官网版本已经变化，请重新检查更新"},
      {"0.2.24", {.version = "0.2.24"}, "官网版本已经变化，请重新检查更新"},
      {"abc", {}, "待下载版本号无效"},
      {"abc", {.version = "0.2"}, "官方版本号格式无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    vendor_.set_release(test::installer_bytes(), c.fields);
    EXPECT_EQ(download(c.requested), c.text);
  }
  // Across every case only the manifest was fetched; each refusal comes before the installer
  // request.
  EXPECT_EQ(vendor_.installer_requests(), 0);
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(test::update_flag_held());
}

TEST_F(DownloadTest, AReleaseThatChangedAfterTheCheckIsNotDownloaded) {
  Result<UpdateCheckResult> check = check_for_update(vendor_.service());
  ASSERT_TRUE(check.ok()) << check.error().message;
  ASSERT_EQ(check->latest_version, "0.2.26");
  // The release moves to 0.2.27 between the check and the download, so the checked version no
  // longer matches.
  vendor_.set_release(
      test::installer_bytes("0.2.27"),
      ManifestFields{.version = "0.2.27", .asset_path = "/downloads/zorvane-0.2.27-setup.run"});
  EXPECT_EQ(download(check->latest_version), "官网版本已经变化，请重新检查更新");
  EXPECT_EQ(vendor_.installer_requests(), 0);
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(DownloadTest, RefusesInstallersThatDoNotMatchTheManifest) {
  const std::string good = test::installer_bytes();
  // "PK" replaces the first two bytes, so the size still matches and the leading-bytes check is
  // what refuses it.
  const std::string zip = "PK" + good.substr(2);
  // Starts with "#!" and has the right size, so only the digest can fail.
  const std::string other = "#!" + std::string(good.size() - 2, 'x');
  struct Case {
    const char* name;
    std::string response;
    std::string text;
    bool body_read;
  };
  // A declared Content-Length is refused before the body is read, while an undeclared wrong size
  // is caught after reading. Redirects are not followed. The 404 case is served as "Gone" but
  // reported as "Not Found", so the message uses the standard reason phrase for the status code.
  // "cut short" declares the full length, then sends two bytes and closes.
  const Case cases[] = {
      {"length one more",
       http_response(200, "OK", {"Content-Length: " + std::to_string(good.size() + 1)}, "", false),
       "官方安装包响应大小与版本清单不一致", false},
      {"undeclared and longer", http_response(200, "OK", {}, good + "more", false),
       "下载的安装包大小与官方清单不一致", true},
      {"undeclared and shorter", http_response(200, "OK", {}, good.substr(1), false),
       "下载的安装包大小与官方清单不一致", true},
      {"a zip archive", http_response(200, "OK", {}, zip), "下载文件不是有效的安装包", true},
      {"another digest", http_response(200, "OK", {}, other), "安装包 SHA-256 校验失败，已拒绝安装",
       true},
      {"redirect", http_response(302, "Found", {"Location: /downloads/y-setup.run"}, good),
       "官方安装包返回 HTTP 302 Found", false},
      {"missing", http_response(404, "Gone", {}, ""), "官方安装包返回 HTTP 404 Not Found", false},
      {"cut short",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(good.size()) +
           "\r\nConnection: close\r\n\r\n#!",
       "读取安装包失败：error decoding response body for url (" + vendor_.server().origin() +
           "/downloads/zorvane-0.2.26-setup.run)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vendor_.set_installer_response(c.response);
    EXPECT_EQ(download(), c.text);
    // No rejection leaves a file at either name.
    EXPECT_FALSE(fs::exists(installer()));
    EXPECT_FALSE(fs::exists(installer().string() + ".part"));
  }
  EXPECT_FALSE(test::update_flag_held());
}

TEST_F(DownloadTest, RefusesASecondDownloadWhileOneRuns) {
  vendor_.hold_installer();
  std::future<void> requested = vendor_.installer_requested();
  std::future<std::string> first = std::async(std::launch::async, [&] { return download(); });
  // Once the installer request has arrived, the first download is parked inside its fetch and
  // holds the flag.
  ASSERT_EQ(requested.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(test::update_flag_held());
  EXPECT_EQ(download(), "另一项版本更新任务正在进行，请稍候");

  // The check takes no part in the flag.
  Result<UpdateCheckResult> check = check_for_update(vendor_.service());
  ASSERT_TRUE(check.ok()) << check.error().message;
  EXPECT_TRUE(check->available);

  // Unblocks the parked response so the first download can finish.
  vendor_.release_installer();
  EXPECT_EQ(first.get(), R"({"version":"0.2.26","displaySize":"4.0 MB"})");
  EXPECT_FALSE(test::update_flag_held());
  // Once the flag is released, a new download succeeds again.
  EXPECT_EQ(download(), R"({"version":"0.2.26","displaySize":"4.0 MB"})");
}

TEST_F(DownloadTest, TheBusyGuardIsReleasedOnEveryWayOut) {
  {
    std::optional<UpdateBusyGuard> held = UpdateBusyGuard::try_take();
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(UpdateBusyGuard::try_take().has_value());
    // Moving the guard moves ownership of the flag, so resetting the moved-from optional must not
    // release it.
    std::optional<UpdateBusyGuard> moved = std::move(held);
    held.reset();
    EXPECT_TRUE(test::update_flag_held());
  }
  // Leaving the scope destroys the moved-to guard, which releases the flag.
  EXPECT_FALSE(test::update_flag_held());
  // The guard is also released during stack unwinding from an exception.
  try {
    std::optional<UpdateBusyGuard> held = UpdateBusyGuard::try_take();
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(test::update_flag_held());
  // A failed fetch releases it as well.
  EXPECT_NE(
      download_update("0.2.26", net::Service{"https://127.0.0.1:1", std::nullopt}, folder()).ok(),
      true);
  EXPECT_FALSE(test::update_flag_held());
}

TEST_F(DownloadTest, FileFailuresKeepTheNewBytesInThePartFile) {
  // Something that cannot be deleted as a file sits at the installer's name.
  fs::create_directories(installer() / "inside");
  // A non-empty directory at the final name makes the replacement fail after verification, so the
  // error carries an OS error code and the .part file keeps the new bytes.
  const std::string text = download();
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(text.rfind("替换旧更新包失败：", 0), 0u) << text;
  EXPECT_NE(text.find("(os error "), std::string::npos);
  EXPECT_EQ(testing::read_file(installer().string() + ".part"), test::installer_bytes());
  EXPECT_FALSE(test::update_flag_held());
}

TEST_F(DownloadTest, RefusesAFolderThatIsALink) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(folder().parent_path());
  // The update folder is a symlink to another directory; the download refuses it and writes
  // nothing through it.
  fs::create_directory_symlink(elsewhere, folder());
  const std::string text = download();
  EXPECT_EQ(text.rfind("保存安装包失败：", 0), 0u) << text;
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(DownloadTest, RefusesAPartFileThatIsALink) {
  fs::create_directories(folder());
  const fs::path target = dir_.path() / "victim";
  testing::write_file(target, "keep me");
  // Writing to the .part name must not follow the link into the victim file.
  fs::create_symlink(target, installer().string() + ".part");
  const std::string text = download();
  EXPECT_EQ(text.rfind("保存安装包失败：", 0), 0u) << text;
  EXPECT_EQ(testing::read_file(target), "keep me");
}

TEST_F(DownloadTest, AHardLinkAtThePartFilesNameIsReplacedAndItsTargetKept) {
  fs::create_directories(folder());
  const fs::path target = dir_.path() / "victim";
  testing::write_file(target, "keep me");
  // The hard-linked .part name is replaced rather than written through, so the other link's
  // contents survive.
  fs::create_hard_link(target, installer().string() + ".part");
  EXPECT_EQ(download(), R"({"version":"0.2.26","displaySize":"4.0 MB"})");
  EXPECT_EQ(testing::read_file(target), "keep me");
  EXPECT_EQ(testing::read_file(installer()), test::installer_bytes());
}

TEST(InstallerCheckTest, ChecksSizeMagicAndDigestInThatOrder) {
  const std::string bytes = test::installer_bytes();
  ReleaseManifest m;
  m.size = bytes.size();
  m.sha256 = test::sha256_hex(bytes);
  EXPECT_TRUE(verify_installer_bytes(bytes, m).ok());
  EXPECT_EQ(verify_installer_bytes(bytes + "x", m).error().message,
            "下载的安装包大小与官方清单不一致");
  // Right size, wrong leading bytes: refused as not an installer before any digest check.
  EXPECT_EQ(verify_installer_bytes("MZ" + bytes.substr(2), m).error().message,
            "下载文件不是有效的安装包");
  // Changes the first hex digit to a different one, so only the digest differs.
  m.sha256[0] = m.sha256[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(verify_installer_bytes(bytes, m).error().message,
            "安装包 SHA-256 校验失败，已拒绝安装");
  m.size = 1;
  // A single "#" matches the one-byte size yet is refused as not an installer, so the
  // leading-bytes check needs more than its first byte.
  EXPECT_EQ(verify_installer_bytes("#", m).error().message, "下载文件不是有效的安装包");
}

TEST(InstallerPathTest, NamesTheFileAfterThePrintedVersion) {
  // Pre-release and build parts are kept verbatim in the file name.
  EXPECT_EQ(installer_path_for("0.2.26-rc.1+b7", "/x").value(),
            fs::path("/x/zorvane-update-0.2.26-rc.1+b7.run"));
  // Two-part versions and path-like strings are both rejected, so no version can lead outside the
  // folder.
  EXPECT_EQ(installer_path_for("0.2", "/x").error().message, "待安装版本号无效");
  EXPECT_EQ(installer_path_for("../../0.2.26", "/x").error().message, "待安装版本号无效");
}

TEST(CheckForUpdateTest, ReportsTheLatestVersionAndWhetherItIsNewer) {
  TempDir dir;
  Vendor vendor(dir.path());
  Result<UpdateCheckResult> newer = check_for_update(vendor.service());
  ASSERT_TRUE(newer.ok()) << newer.error().message;
  EXPECT_EQ(to_json(*newer),
            R"({"currentVersion":"0.2.25","latestVersion":"0.2.26","available":true,)"
            R"("displaySize":"4.0 MB","publishedAt":"2026-12-01T08:00:00Z"})");
  // The same version as the running one is not offered as an update.
  vendor.set_release(test::installer_bytes(), ManifestFields{.version = "0.2.25"});
  EXPECT_FALSE(check_for_update(vendor.service())->available);
  // Build metadata alone is enough for "0.2.25+1" to count as available.
  vendor.set_release(test::installer_bytes(), ManifestFields{.version = "0.2.25+1"});
  EXPECT_TRUE(check_for_update(vendor.service())->available);
  vendor.set_release(test::installer_bytes(), ManifestFields{.version = "0.2.26-beta"});
  EXPECT_TRUE(check_for_update(vendor.service())->available);
  // An empty object fails to decode as a manifest, and the error text includes the manifest URL.
  vendor.set_manifest("{}");
  EXPECT_EQ(check_for_update(vendor.service()).error().message,
            "官方版本清单格式无效：error decoding response body for url (" +
                vendor.server().origin() + "/release.json)");
  // Checking fetches only the manifest, never the installer.
  EXPECT_EQ(vendor.installer_requests(), 0);
}

}  // namespace
}  // namespace zorvane::updater
