/*
 * Builds the install answer from a downloaded archive, copying its version, asset, URL and channel
 * and turning its unverified reason and fallback note into user messages.
 */
#include "install/archive_outcome.hpp"

namespace vantrel::install {

InstallOutcome archive_outcome(const DownloadedArchive& archive, std::string_view status) {
  InstallOutcome outcome;
  outcome.status = std::string(status);
  outcome.version = archive.target.version;
  outcome.asset = archive.target.asset;
  outcome.channelUrl = archive.channel_url;
  // An empty reason means the checksum matched, so verified and unverifiedReasonMessage are never
  // both set.
  outcome.verified = archive.unverified_reason.empty();
  outcome.channelView = archive.channel;
  if (!archive.unverified_reason.empty()) {
    outcome.unverifiedReasonMessage =
        config::user_error_with_detail(config::make_user_error("install.unverified"), archive.unverified_reason);
  }
  outcome.noteMessage = fallback_to_best_fit_notice(archive.target.fallback_note.has_value(), archive.target.version);
  return outcome;
}

}  // namespace vantrel::install
