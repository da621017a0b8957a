// Every page of the interface in the smallest window (1000 x 720) at each of the four scales, in both
// themes and both languages: the page fits the window's width, passes axe (at 100%: colours and names
// are the same at every scale) and is photographed under the build tree's screenshots/pages as
// <page>-<theme>-<language>-<scale>.png.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { SCALES, harnessForFile } from "./harness.mjs";
import { PAGES, ZOOM, button, expectPage } from "./frame_helpers.mjs";

const harness = harnessForFile();

describe("every page", () => {
  for (const scale of SCALES) {
    test(`fits the smallest window at ${scale}% in both themes and languages`, async (t) => {
      for (const theme of ["dark", "light"]) {
        for (const language of ["en", "zh"]) {
          const texts = harness.texts[language];
          const opened = await harness.open(t, { language, theme, scale });
          await button(opened, texts["topbar.envReady"]).waitFor();
          // The page asks the web view for the scale's zoom; 100% is where it starts.
          const expected = scale === "100" ? [] : [{ value: ZOOM[scale] }];
          assert.deepEqual(await opened.argsOf("plugin:webview|set_webview_zoom"), expected);
          // The zoom takes effect once the harness has emulated it, which nothing on the page waits for.
          await opened.page.waitForFunction((width) => innerWidth === width, Math.round(1000 / ZOOM[scale]));
          for (const [id, label] of PAGES) {
            await button(opened, texts[label]).click();
            await expectPage(opened, id, texts);
            const name = `${id}-${theme}-${language}-${scale}`;
            await opened.assertNoHorizontalOverflow(name);
            if (scale === "100") await opened.checkAccessibility(name);
            await opened.screenshot(name);
          }
          await opened.close();
        }
      }
    });
  }
});
