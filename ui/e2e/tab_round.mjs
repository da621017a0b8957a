// Keyboard reach in the real window: Tab pressed once round the page or the dialog on top, with every
// visible control that takes keyboard focus checked to have had it.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";

// Marks every visible control that takes keyboard focus (in the dialog on top, when arguments[0] is
// set) and starts counting which of them get it, and whether focus ever leaves that dialog.
const MARK_CONTROLS = `
  const dialogs = document.querySelectorAll("[role=dialog]");
  const scope = arguments[0] ? dialogs[dialogs.length - 1] : document;
  const selector = 'a[href], button, input, select, textarea, [tabindex], [contenteditable="true"]';
  const shown = (element) => {
    if (element.closest("[inert]") || element.disabled || element.tabIndex < 0) return false;
    const style = getComputedStyle(element);
    return style.visibility !== "hidden" && style.display !== "none" && element.getClientRects().length > 0;
  };
  const controls = [...scope.querySelectorAll(selector)].filter(shown);
  controls.forEach((control, index) => (control.dataset.reach = String(index)));
  window.__reached = new Set();
  window.__left = [];
  window.__onFocus = (event) => {
    if (event.target.dataset?.reach) window.__reached.add(event.target.dataset.reach);
    if (scope !== document && !scope.contains(event.target)) window.__left.push(event.target.outerHTML.slice(0, 80));
  };
  document.addEventListener("focusin", window.__onFocus, true);
  if (scope === document) document.activeElement?.blur();
  else controls[0]?.focus();
  return controls.length;`;

// The marked controls that focus never reached, named as a reader would find them.
const UNREACHED = `
  document.removeEventListener("focusin", window.__onFocus, true);
  const missed = [];
  for (const control of document.querySelectorAll("[data-reach]")) {
    if (!window.__reached.has(control.dataset.reach)) {
      const name = control.getAttribute("aria-label") || control.textContent || control.getAttribute("type") || "";
      missed.push(\`\${control.tagName.toLowerCase()}.\${control.className} "\${name.trim().replace(/\\s+/g, " ").slice(0, 40)}"\`);
    }
    delete control.dataset.reach;
  }
  return { missed, left: window.__left };`;

// Presses Tab once round the page or the dialog on top, and checks that every control had the focus
// and that it never left the dialog.
export async function tabRound(driver, what, inDialog) {
  const count = await driver.executeScript(MARK_CONTROLS, inDialog);
  assert.ok(count > 0, `${what} has controls`);
  for (let press = 0; press < count + 5; ++press) await driver.actions().sendKeys(Key.TAB).perform();
  const { missed, left } = await driver.executeScript(UNREACHED);
  assert.deepEqual(missed, [], `controls of ${what} that Tab never reached`);
  assert.deepEqual(left, [], `where Tab took the focus out of ${what}`);
}

