// The live handheld's page in a real browser: the main status dialog shows, a click on Settings
// opens the sheet with its tabs, the title bar's button closes it and then sends Tagwright
// behind the home screen, and a tag placed in the field and a press of button 0 type its
// identifier and end the scan with "RfidEndScan" 1.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { Handheld } from "./handheld.mjs";

const tag = "E2003412DC03011912345678";
const waitMs = 30000;
const handheld = new Handheld();
let page;

async function paneContains(pane, text) {
  await page.waitForFunction(([pane, text]) => document.getElementById(pane).textContent.includes(text), [pane, text],
                             { timeout: waitMs });
}

before(async () => {
  page = await handheld.open();
});

after(async () => {
  await handheld.close();
});

test("the page shows the main status dialog, opens the settings sheet and scans a tag", async () => {
  await paneContains("windows", "\"Version 1.0.3\"");
  await page.waitForFunction(() => {
    const img = document.getElementById("screen");
    return img.complete && img.naturalWidth === 480 && img.naturalHeight === 640;
  }, null, { timeout: waitMs });

  await handheld.clickControl(1051);  // Settings
  await paneContains("windows", "tabs: Button | Test | Reader | Format");
  // The sheet's OK, then the main status dialog's X: the home screen comes to the front and
  // takes the typed keys (Tagwright types nothing into its own windows).
  await handheld.clickTitleButton();
  await page.waitForFunction(() => !document.getElementById("windows").textContent.includes("tabs:"), null,
                             { timeout: waitMs });
  await handheld.clickTitleButton();
  await paneContains("windows", "in front: REVozo.exe");

  await page.fill("#tag-id", tag);
  await page.click("#tag-form button");
  await paneContains("tags", tag);
  await page.click("#hardware button[data-button='0']");
  await paneContains("typed", tag);
  await paneContains("events", "RfidEndScan 1");
  assert.equal(await page.locator("#error").isVisible(), false, await page.locator("#error").textContent());
});
