#include "app/app_main.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include <gtk/gtk.h>

#include "app/app_context.hpp"
#include "app/application.hpp"
#include "app/context_thread.hpp"
#include "app/relaunch_wait.hpp"
#include "app/second_launch_relay.hpp"
#include "platform/app_paths.hpp"
#include "platform/process.hpp"
#include "shell/drawing_policy.hpp"
#include "shell/single_instance.hpp"

namespace vantrel::app {

namespace {

constexpr std::size_t kContextThreadStack = std::size_t{8} << 20;
constexpr int kContextFailedExit = 101;
constexpr int kFatalExit = 101;
constexpr int kNotHandedOverExit = 1;
#ifdef VANTREL_WEBDRIVER
constexpr std::string_view kAutomationSwitch = "--automation";
#endif
// Names the instance socket and lock; the identifier of the application context.
constexpr std::string_view kInstanceName = "com.vantrel";

std::string current_dir() {
  std::error_code error;
  auto dir = std::filesystem::current_path(error);
  return error ? std::string() : dir.string();
}

// Makes this process the running instance; the exit code when this launch ends here instead: handed to
// the instance already running (0), or that instance lives but takes no launch (1). Without a usable
// socket directory the program runs unguarded rather than not at all.
std::optional<int> claim_instance(std::string_view name, const std::vector<std::string>& args,
                                  const platform::Environment& env, SecondLaunchRelay& relay,
                                  std::unique_ptr<shell::InstanceGuard>& guard) {
  const auto dir = shell::instance_dir(env.get("XDG_RUNTIME_DIR"), platform::temp_dir_from(env.get("TMPDIR")),
                                       ::getuid());
  if (!dir) {
    std::fprintf(stderr, "warning: single-instance guard unavailable: %s\n", dir.error().c_str());
    return std::nullopt;
  }
  auto claim = shell::claim_single_instance(*dir, name, shell::SecondLaunch{args, current_dir()},
                                            [&relay](shell::SecondLaunch launch) { relay.deliver(std::move(launch)); });
  if (!claim) {
    std::fprintf(stderr, "warning: single-instance guard unavailable: %s\n", claim.error().c_str());
    return std::nullopt;
  }
  if (std::holds_alternative<shell::HandedOver>(*claim)) return 0;
  if (std::holds_alternative<shell::NotHandedOver>(*claim)) {
    // A second launch never opens the log, so standard error is the only place to say why it ends.
    std::fputs("error: the running instance did not take this launch; not starting a second one\n", stderr);
    return kNotHandedOverExit;
  }
  guard = std::move(std::get<std::unique_ptr<shell::InstanceGuard>>(*claim));
  return std::nullopt;
}

}  // namespace

int app_main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // A peer that closes its socket or pipe early must give an error, not end the program.
  platform::ignore_broken_pipe_signal();
  // Before any thread starts: it sets the environment the web process inherits.
  shell::choose_web_painting();

  if (auto code = relaunch_gate(args)) return *code;
  platform::AppLocation location = platform::app_location_from(platform::Environment::of_process());

  // A relaunched process claims the instance only after its predecessor has gone, so it becomes the
  // running instance instead of a second launch. The relay outlives the Application, which takes the
  // guard over.
  SecondLaunchRelay relay;
  std::unique_ptr<shell::InstanceGuard> guard;
  if (auto code = claim_instance(kInstanceName, args, location.env, relay, guard)) return *code;

  bool automation = false;
#ifdef VANTREL_WEBDRIVER
  automation = std::find(args.begin(), args.end(), kAutomationSwitch) != args.end();
#endif

  auto context = build_context_on_thread(kContextThreadStack, [automation] { return build_app_context(automation); });
  if (!context) {
    const ContextFailure& failure = context.error();
    if (failure.kind == ContextFailure::Kind::ThreadNotStarted) {
      std::fprintf(stderr, "fatal: cannot start the application context thread: %s\n", failure.reason.c_str());
      return kFatalExit;
    }
    std::fprintf(stderr, "error: creating the application context failed: %s\n", failure.reason.c_str());
    return kContextFailedExit;
  }

  g_set_prgname(context->identity.package_name.c_str());
  // GTK gets no arguments: the command line is the program's own (--display would pick another
  // screen, --name and --class would change the window class).
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("fatal: building the application failed: cannot open the display\n", stderr);
    return kFatalExit;
  }
  Application application(std::move(location), std::move(*context), relay, std::move(guard));
  return application.run();
}

}  // namespace vantrel::app
