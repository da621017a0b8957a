#pragma once

#include <webkit2/webkit2.h>

namespace vantrel::shell {

enum class NavigationAnswer { Use, Ignore, LeaveToWebKit };

// The main view stays on the interface: a navigation within its own origin goes ahead, any other
// navigation and every new window are refused, and other decisions (responses) are WebKit's own.
// `uri` is the request's, nullptr when it has none.
NavigationAnswer navigation_answer(WebKitPolicyDecisionType type, const char* uri);

// Applies that policy to every decision of the view.
void apply_navigation_policy(WebKitWebView* view);

}  // namespace vantrel::shell
