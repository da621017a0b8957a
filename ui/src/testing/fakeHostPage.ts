// The entry a page test bundles and runs before the page's own scripts: the page then boots against the
// default answers, and the test reaches the fake as `window.vantrelFakeHost` to change answers, hold
// them, read the calls and send events.
import { defaultAnswers } from "./defaultAnswers";
import { createFakeHost, installFakeHost } from "./fakeHost";

installFakeHost(window, createFakeHost({ answers: defaultAnswers() }));
