// The commands and events as the page and the core agree on them (tests/data/command_contract.json),
// held against what the core really reads and sends. The page's command map is checked against the
// same table, so a name renamed on one side alone fails a test.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/commands/command_table.hpp"
#include "device/status_cache.hpp"
#include "install/install_progress.hpp"
#include "local_control/local_control_runtime.hpp"
#include "self_update/app_update_records.hpp"
#include "session/session_registry.hpp"
#include "shell/tray.hpp"
#include "support/command_rig.hpp"
#include "support/test_data.hpp"

namespace vantrel::app::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::CommandRig;
using testing::refused;

// The contract file is read once per test run; a missing, non-object or empty section records a
// failure and yields an empty object, so the calling test still runs to its end.
const ordered_json& contract(std::string_view section) {
  static const ordered_json table = testing::read_test_data("command_contract.json");
  static const ordered_json empty = ordered_json::object();
  const auto it = table.find(section);
  if (it == table.end() || !it->is_object() || it->empty()) {
    ADD_FAILURE() << "no " << section << " in the command contract";
    return empty;
  }
  return *it;
}

// The names come back in the file's order, which is what lets
// EveryCommandReadsExactlyTheArgumentsTheContractNames compare argument order.
std::vector<std::string> names_of(const ordered_json& object) {
  std::vector<std::string> names;
  for (const auto& [name, _] : object.items()) names.push_back(name);
  return names;
}

std::set<std::string> name_set(const ordered_json& object) {
  const auto names = names_of(object);
  return {names.begin(), names.end()};
}

// The fields of a request record the table lists for an argument ({fields} or [{fields}]), or null.
const ordered_json* record_fields(const ordered_json& described) {
  // A bare object describes one record; a one-element array holding an object describes a list of
  // such records.
  if (described.is_object()) return &described;
  if (described.is_array() && described.size() == 1 && described[0].is_object()) return &described[0];
  return nullptr;
}

bool may_be_null(const ordered_json& described) {
  // Only text descriptions ending in " or null" are optional.
  return described.is_string() && described.get<std::string>().ends_with(" or null");
}

// A well-formed value of what the table describes, so that the arguments before the one under test pass.
json sample_of(const ordered_json& described) {
  // Records are filled field by field, recursing for nested descriptions, and wrapped in an array
  // when the description is one.
  if (const ordered_json* fields = record_fields(described)) {
    json record = json::object();
    for (const auto& [field, what] : fields->items()) record[field] = sample_of(what);
    return described.is_array() ? json::array({record}) : record;
  }
  // 5555 fits both the 32-bit and the 16-bit unsigned types, so one sample serves either.
  static const std::map<std::string, json> samples = {{"text", "contract"},
                                                      {"text or null", nullptr},
                                                      {"boolean", true},
                                                      {"unsigned 32-bit integer", 5555},
                                                      {"unsigned 16-bit integer", 5555},
                                                      {"list of text", json::array()}};
  // A description that is not text is looked up by its JSON dump, which matches no key and so
  // reports the description as unsampled.
  const auto found = samples.find(described.is_string() ? described.get<std::string>() : described.dump());
  if (found == samples.end()) {
    ADD_FAILURE() << "no sample for " << described.dump();
    return nullptr;
  }
  return found->second;
}

// A value no argument and no field accepts.
const json kMisshapen = {{"contract", "misshapen"}};

std::string refusal_start(std::string_view command, std::string_view argument) {
  // Example: argument port of command start gives "invalid args `port` for command `start`: ".
  return fmt::format("invalid args `{}` for command `{}`: ", argument, command);
}

bool refused_naming(const testing::CommandAnswer& answer, std::string_view command, std::string_view argument) {
  // Only the prefix is compared, as the reason after it depends on the value given.
  return !answer.ok && answer.value.is_string() &&
         answer.value.get<std::string>().starts_with(refusal_start(command, argument));
}

TEST(CommandContract, EveryCommandReadsExactlyTheArgumentsTheContractNames) {
  CommandRig rig;
  std::set<std::string> answered;
  // Every table row must appear in the contract with the same argument names in the same order.
  for (const auto& row : command_rows(rig.services)) {
    answered.insert(row.name);
    const auto& commands = contract("commands");
    if (!commands.contains(row.name)) {
      ADD_FAILURE() << row.name << " is missing from the contract";
      continue;
    }
    EXPECT_EQ(row.arguments, names_of(commands[row.name])) << row.name;
  }
  // Set equality also catches contract commands that the table does not answer.
  EXPECT_EQ(answered, name_set(contract("commands")));
}

// The row's names above are those its readers take; these calls show the readers really take them:
// each argument, with the ones before it well formed, is refused by its own name when missing or
// misshapen. Nothing runs, as every call is refused.
TEST(CommandContract, EachArgumentIsRefusedByItsNameWhenMissingOrMisshapen) {
  CommandRig rig;
  for (const auto& [command, arguments] : contract("commands").items()) {
    const auto names = names_of(arguments);
    json before = json::object();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& argument = names[i];
      const ordered_json& described = arguments[argument];
      // before grows by one well-formed argument per step, so the argument under test is the first
      // one missing or wrong.
      if (i > 0) before[names[i - 1]] = sample_of(arguments[names[i - 1]]);
      // An optional argument may be absent, so only its misshapen form is tested.
      if (!may_be_null(described)) {
        EXPECT_EQ(rig.call(command, before),
                  refused(refusal_start(command, argument) +
                          fmt::format("command {} missing required key {}", command, argument)))
            << command << " without " << argument;
      }
      json misshapen = before;
      misshapen[argument] = kMisshapen;
      EXPECT_TRUE(refused_naming(rig.call(command, misshapen), command, argument)) << command << " " << argument;
    }
  }
  // The configuration file exists only if some call ran, so its absence shows every call was
  // refused.
  EXPECT_FALSE(std::filesystem::exists(rig.config_path())) << "a refused call wrote the configuration";
}

TEST(CommandContract, EachRequestFieldIsRefusedByItsNameWhenMissingOrMisshapen) {
  CommandRig rig;
  int records = 0;
  for (const auto& [command, arguments] : contract("commands").items()) {
    for (const auto& [argument, described] : arguments.items()) {
      const ordered_json* fields = record_fields(described);
      if (fields == nullptr) continue;
      ++records;
      // Wraps the record as the argument value, inside a one-element array when the contract lists
      // the argument that way.
      const auto as_argument = [&](json record) {
        return json{{argument, described.is_array() ? json::array({std::move(record)}) : std::move(record)}};
      };
      // A complete record, used for optional fields so that only the field under test is wrong.
      const json whole = sample_of(*fields);
      json before = json::object();
      for (const auto& [field, what] : fields->items()) {
        if (may_be_null(what)) {
          // Optional: only a misshapen value shows that the field is read.
          json misshapen = whole;
          misshapen[field] = kMisshapen;
          EXPECT_TRUE(refused_naming(rig.call(command, as_argument(misshapen)), command, argument))
              << command << " " << argument << "." << field;
        } else {
          // A required field is tested by omitting it: before holds only the fields listed ahead
          // of it.
          EXPECT_EQ(rig.call(command, as_argument(before)),
                    refused(refusal_start(command, argument) + fmt::format("missing field `{}`", field)))
              << command << " " << argument << " without " << field;
        }
        // Added after the check, so the next field's call carries every field before it.
        before[field] = sample_of(what);
      }
    }
  }
  // The count ties the loop to the request records the contract is known to describe, so a
  // contract edit that loses one fails here.
  EXPECT_EQ(records, 5) << "the requests of pair_wireless, join_wireless, connect_device, connect_all and open_app";
}

// Each event as the core's own code builds it, with every optional value present.
std::map<std::string, ordered_json> events_as_sent() {
  // Events emitted through the sink are gathered first; the rest are assigned from their payload
  // types directly.
  std::map<std::string, ordered_json> sent;
  testing::RecordingEventSink sink;

  state::Guarded<config::AppConfig> config;
  device::TrackerSlot tracker;
  state::Guarded<device::StatusCache> cache;
  // The sources are given empty state and an empty set, which is enough for the emit to build its
  // payload.
  device::DeviceStatusSources sources{config, tracker, cache, [] { return std::set<std::string>(); }, sink};
  device::emit_device_status(sources);
  // One default session fills the list, so its record's fields can be compared.
  session::emit_session_changed(sink, {session::SessionInfo{}});
  for (const auto& event : sink.events()) sent[event.name] = event.payload;

  install::InstallProgress install_progress;
  // An asset is set so the optional field appears in the payload.
  install_progress.asset = "scrcpy.tar.gz";
  sent[std::string(install::kInstallProgressEvent)] = install_progress;
  sent[std::string(self_update::kAppUpdateProgressEvent)] = self_update::AppUpdateProgress{};
  sent[std::string(local_control::kStatusEvent)] = local_control::serialize_runtime_status(
      {local_control::RuntimeStatusKind::Error, "message", "http://127.0.0.1:1/", "http://127.0.0.1:1/docs"});
  // The tray quit event carries no payload.
  sent[shell::kTrayQuitEvent] = nullptr;
  return sent;
}

TEST(CommandContract, EveryEventCarriesTheFieldsTheContractNames) {
  const auto sent = events_as_sent();
  const auto& events = contract("events");
  std::set<std::string> sent_names;
  for (const auto& [name, payload] : sent) sent_names.insert(name);
  // The core must send exactly the events the contract names, no more and no fewer.
  EXPECT_EQ(sent_names, name_set(events));
  for (const auto& [name, payload] : sent) {
    if (!events.contains(name)) continue;
    const auto& described = events[name];
    // A null description means the event carries no payload at all.
    if (described.is_null()) {
      EXPECT_TRUE(payload.is_null()) << name;
      continue;
    }
    const ordered_json* fields = record_fields(described);
    ASSERT_NE(fields, nullptr) << name;
    ASSERT_EQ(payload.is_array(), described.is_array()) << name << " " << payload.dump();
    // For list payloads only the first element's keys are compared, so the payload must hold at
    // least one element.
    const ordered_json& record = payload.is_array() ? payload.at(0) : payload;
    EXPECT_EQ(name_set(record), name_set(*fields)) << name;
  }
}

}  // namespace
}  // namespace vantrel::app::commands
