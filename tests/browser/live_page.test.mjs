// The live handheld's page in a real browser (Debian's chromium, headless, driven by
// playwright-core): the main status dialog shows, a click on Settings opens the sheet with its
// tabs, a tag placed in the field and a press of button 0 type its identifier and end the scan
// with "RfidEndScan" 1.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const emulator = process.env.TAGWRIGHT_EMU;
const chromiumPath = process.env.TAGWRIGHT_CHROMIUM ?? "/usr/bin/chromium";
// Chromium's own network traffic would be refused here; the page is all it needs.
const chromiumArgs = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                      "--disable-component-update", "--disable-sync"];
const tag = "E2003412DC03011912345678";
const waitMs = 30000;

const device = mkdtempSync(path.join(tmpdir(), "tagwright-browser-"));
const env = { ...process.env, TAGWRIGHT_DEVICE: device, TAGWRIGHT_TIME_SCALE: "10" };
let serve, browser, page;

function cli(...args) {
  return JSON.parse(execFileSync(emulator, ["--json", ...args], { env, encoding: "utf8" }));
}

// Serves the device on a port of the system's choice; the page's address from serve's first line.
function startServe() {
  serve = spawn(emulator, ["serve", "--port", "0"], { env, stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: serve.stdout });
    lines.once("line", line => {
      const url = line.match(/http:\/\/127\.0\.0\.1:\d+\//);
      url ? resolve(url[0]) : reject(new Error("serve said: " + line));
    });
    serve.once("exit", code => reject(new Error("serve ended with " + code)));
  });
}

// The centre of the control with this id on the screen, from the page's own state.
async function controlCentre(id) {
  return page.evaluate(async id => {
    const reply = await (await fetch("/api/state")).json();
    const find = windows => {
      for (const w of windows) {
        if (w.id === id && w.visible) return w;
        const found = find(w.children);
        if (found) return found;
      }
      return null;
    };
    for (const p of reply.state.screen.programs) {
      const w = find(p.windows);
      if (w) return { x: (w.rect.left + w.rect.right) / 2, y: (w.rect.top + w.rect.bottom) / 2 };
    }
    return null;
  }, id);
}

async function paneContains(pane, text) {
  await page.waitForFunction(([pane, text]) => document.getElementById(pane).textContent.includes(text), [pane, text],
                             { timeout: waitMs });
}

before(async () => {
  assert.ok(emulator, "TAGWRIGHT_EMU names the built tagwright-emu");
  cli("init");
  cli("install");
  assert.equal(cli("start").state, "running");
  const url = await startServe();
  browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
  page = await browser.newPage();
  await page.goto(url);
});

after(async () => {
  await browser?.close();
  try {
    cli("ok");  // closes the settings sheet, so that stop reaches the exit button
  } catch {}
  try {
    cli("stop");
  } catch {}
  if (serve && serve.exitCode === null) {
    const ended = new Promise(resolve => serve.once("exit", resolve));
    serve.kill("SIGTERM");
    await ended;
  }
  rmSync(device, { recursive: true, force: true });
});

test("the page shows the main status dialog, opens the settings sheet and scans a tag", async () => {
  await paneContains("windows", "\"Version 1.0.3\"");
  await page.waitForFunction(() => {
    const img = document.getElementById("screen");
    return img.complete && img.naturalWidth === 480 && img.naturalHeight === 640;
  }, null, { timeout: waitMs });

  const settings = await controlCentre(1051);
  assert.ok(settings, "the Settings button is on the screen");
  const screen = await page.locator("#screen").boundingBox();
  await page.mouse.click(screen.x + settings.x, screen.y + settings.y);
  await paneContains("windows", "tabs: Button | Test | Reader | Format");

  await page.fill("#tag-id", tag);
  await page.click("#tag-form button");
  await paneContains("tags", tag);
  await page.click("#hardware button[data-button='0']");
  await paneContains("typed", tag);
  await paneContains("events", "RfidEndScan 1");
  assert.equal(await page.locator("#error").isVisible(), false, await page.locator("#error").textContent());
});
