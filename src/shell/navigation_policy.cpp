/*
 * Keeps the main web view on the interface's own origin by answering WebKit's decide-policy
 * signal. navigation_answer holds the rule as a plain function of decision type and URI.
 * on_decide_policy pulls the URI out for navigation actions only and applies the answer;
 * apply_navigation_policy connects it to a view.
 */
#include "shell/navigation_policy.hpp"

#include "shell/asset_server.hpp"

namespace vantrel::shell {

namespace {

// Walks from the decision to its action and then to its request; a request-less action yields
// nullptr, which navigation_answer refuses.
const char* navigation_uri(WebKitPolicyDecision* decision) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
}

// TRUE means the decision was settled here; FALSE lets WebKit's default handling run, as it does
// for responses.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  const char* uri = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? navigation_uri(decision) : nullptr;
  switch (navigation_answer(type, uri)) {
    case NavigationAnswer::Use:
      webkit_policy_decision_use(decision);
      return TRUE;
    case NavigationAnswer::Ignore:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case NavigationAnswer::LeaveToWebKit:
      break;
  }
  return FALSE;
}

}  // namespace

NavigationAnswer navigation_answer(WebKitPolicyDecisionType type, const char* uri) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return uri != nullptr && is_app_uri(uri) ? NavigationAnswer::Use : NavigationAnswer::Ignore;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return NavigationAnswer::Ignore;
    default:
      return NavigationAnswer::LeaveToWebKit;
  }
}

void apply_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace vantrel::shell
