/*
 * Fetches the checksum list by trying each name in kChecksumFileNames in turn and returning the
 * first body fetched. A name whose URL cannot be derived, is not an official TLS source, or fails
 * to fetch adds a note to the unavailable text.
 */
#include "download/checksum_fetch.hpp"

#include <vector>

#include <fmt/format.h>

#include "download/channel_memory.hpp"
#include "download/checksum_list.hpp"

namespace vantrel::download {

ChecksumFetchEnd fetch_checksum_list(HttpClient& client, const OfficialEndpoints& endpoints,
                                     std::string_view archive_url, InstallJob& job) {
  // A cancel already pending ends the fetch before any request is sent.
  if (job.take_request() == JobRequest::Cancel) return ChecksumFetchCanceled{};
  // With switch_interrupts false, a channel switch cannot cut a checksum request short.
  const FetchControl control{.job = &job, .switch_interrupts = false, .stop = {}};
  AttemptNotes notes;
  for (const auto name : kChecksumFileNames) {
    const auto url = checksum_file_url(archive_url, name);
    if (!url) {
      notes.push_back(fmt::format("{}：无法推导校验值地址", name));
      continue;
    }
    if (!is_official_tls_source(endpoints, true, *url)) {
      notes.push_back(fmt::format("{}：校验值只从官方站点经 HTTPS 获取", name));
      continue;
    }
    auto fetched = client.get_bytes(*url, control);
    if (fetched) return std::move(*fetched);
    if (std::holds_alternative<Interruption>(fetched.error())) return ChecksumFetchCanceled{};
    notes.push_back(fmt::format("{}：{}", name, std::get<FetchFailure>(fetched.error()).message));
  }
  return ChecksumListUnavailable{fmt::format("官方校验值文件不可获取（{}）", join_attempt_notes(notes))};
}

}  // namespace vantrel::download
