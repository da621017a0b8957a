/*
 * Builds the update commands' error records and turns each answer record into the JSON object the
 * interface receives, with keys in the order written here, which ordered_json keeps.
 */
#include "self_update/app_update_records.hpp"

#include <utility>

namespace vantrel::self_update {

// Each maker sets the kind the interface tells errors apart by; the message is moved in unchanged.
AppUpdateError update_error_check(std::string message) { return {"check", std::move(message)}; }
AppUpdateError update_error_write(std::string message) { return {"write", std::move(message)}; }
AppUpdateError update_error_download(std::string message) { return {"download", std::move(message)}; }
AppUpdateError update_error_no_asset(std::string message) { return {"noAsset", std::move(message)}; }

void to_json(nlohmann::ordered_json& out, const AppUpdateError& error) {
  out = nlohmann::ordered_json::object();
  out["kind"] = error.kind;
  out["message"] = error.message;
}

// The return converts through the to_json above.
nlohmann::ordered_json serialize_app_update_error(const AppUpdateError& error) { return error; }

void to_json(nlohmann::ordered_json& out, const AppUpdateCheck& check) {
  out = nlohmann::ordered_json::object();
  out["current"] = check.current;
  out["latest"] = check.latest;
  out["state"] = check.state;
}

void to_json(nlohmann::ordered_json& out, const AppUpdateOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["status"] = outcome.status;
  out["version"] = outcome.version;
}

void to_json(nlohmann::ordered_json& out, const AppUpdateProgress& progress) {
  out = nlohmann::ordered_json::object();
  out["phase"] = progress.phase;
  out["percent"] = progress.percent;
  out["channelView"] = download::channel_view_json(progress.channelView);
}

std::string_view package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::Exe:
      return "exe";
    case PackageKind::AppImage:
      return "AppImage";
    case PackageKind::Deb:
      return "deb";
    case PackageKind::Dmg:
      return "dmg";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an integer; it
  // gives the Debian name, the same as the records' default kind.
  return "deb";
}

}  // namespace vantrel::self_update
