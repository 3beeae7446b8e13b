// The updater's texts for the user, exactly as the pages show them. Thread-safe (constants).
#ifndef ZORVANE_UPDATER_MESSAGES_H_
#define ZORVANE_UPDATER_MESSAGES_H_

#include <string_view>

namespace zorvane::updater::messages {

// Each text with "{}" is a template for text::format, which puts one argument in its place;
// build_update_client fills this one with the client library's error message.
inline constexpr std::string_view kClientBuild = "无法初始化更新服务：{}";
// Filled with net::kBuilderError when the address cannot be built, or by request_error with the
// message of a request that got no response.
inline constexpr std::string_view kManifestUnreachable = "无法连接官方更新服务：{}";
// ManifestBody::on_head fills it with net::status_text of any status outside 200–299.
inline constexpr std::string_view kManifestStatus = "官方更新服务返回 HTTP {}";
// Shared by an oversized body, a failed body and an undecodable manifest, so the page shows the
// same kind of text for all three.
inline constexpr std::string_view kManifestFormat = "官方版本清单格式无效：{}";
inline constexpr std::string_view kManifestTimeout = "官方更新服务响应超时：{}";
// The texts from here to kCurrentVersionInvalid carry no "{}" and are returned as they stand by
// the validation and version functions.
inline constexpr std::string_view kProductOrSystem = "官方版本清单的产品或系统标识不匹配";
inline constexpr std::string_view kManifestVersion = "官方版本号格式无效";
inline constexpr std::string_view kSizeRange = "官方安装包大小超出允许范围";
inline constexpr std::string_view kDigestFormat = "官方安装包校验值格式无效";
inline constexpr std::string_view kAssetPathForm = "官方安装包路径无效";
inline constexpr std::string_view kAssetAddress = "官方安装包地址无效";
inline constexpr std::string_view kAssetOrigin = "安装包必须来自 Zorvane官方网站";
inline constexpr std::string_view kCurrentVersionInvalid = "当前应用版本号无效";

inline constexpr std::string_view kBusy = "另一项版本更新任务正在进行，请稍候";
inline constexpr std::string_view kRequestedVersion = "待下载版本号无效";
inline constexpr std::string_view kVersionChanged = "官网版本已经变化，请重新检查更新";
// Like the templates above, kDownloadUnreachable, kDownloadStatus, kDownloadBody, kSaveInstaller,
// kReplaceOld and kFinishDownload each hold one "{}"; the other texts in this group hold none.
inline constexpr std::string_view kDownloadUnreachable = "下载安装包失败：{}";
inline constexpr std::string_view kDownloadStatus = "官方安装包返回 HTTP {}";
inline constexpr std::string_view kDeclaredSize = "官方安装包响应大小与版本清单不一致";
inline constexpr std::string_view kDownloadBody = "读取安装包失败：{}";
inline constexpr std::string_view kByteCount = "下载的安装包大小与官方清单不一致";
inline constexpr std::string_view kNotInstaller = "下载文件不是有效的安装包";
inline constexpr std::string_view kDigestMismatch = "安装包 SHA-256 校验失败，已拒绝安装";
inline constexpr std::string_view kInstallVersion = "待安装版本号无效";
inline constexpr std::string_view kSaveInstaller = "保存安装包失败：{}";
inline constexpr std::string_view kReplaceOld = "替换旧更新包失败：{}";
inline constexpr std::string_view kFinishDownload = "完成安装包下载失败：{}";

}  // namespace zorvane::updater::messages

#endif  // ZORVANE_UPDATER_MESSAGES_H_
