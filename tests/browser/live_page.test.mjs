// The live handheld's page in a real browser, in an 800-pixel-wide window, one handheld for the
// whole file (the tests run in order): the main status dialog and the settings sheet, the title
// bar's button that sends Tagwright behind the home screen, a scan with its outcome on the status
// line, the marked scan button, the fields checked before they are sent, the clock, a hardware
// fault and the box it opens, the refusal with no program running, the panes that wrap and keep
// their newest lines in view, the layout, and a console without failed requests.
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

// Waits until the status line holds the outcome of an action (not its " ..." while it runs).
async function statusMatching(pattern) {
  await page.waitForFunction(source => {
    const status = document.getElementById("status").textContent;
    return !status.endsWith(" ...") && new RegExp(source).test(status);
  }, pattern.source, { timeout: waitMs });
  return page.locator("#status").textContent();
}

async function noErrorShown() {
  assert.equal(await page.locator("#error").isVisible(), false, await page.locator("#error").textContent());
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
  // Each tap is taken where the screen stands once the one before has ended, as a finger's.
  await handheld.clickTitleButton();
  await statusMatching(/^tap --at \d+ \d+: /);
  await page.waitForFunction(() => !document.getElementById("windows").textContent.includes("tabs:"), null,
                             { timeout: waitMs });
  await handheld.clickTitleButton();
  await statusMatching(/^tap --at \d+ \d+: /);
  await paneContains("windows", "in front: REVozo.exe");

  await page.fill("#tag-id", tag);
  await page.click("#tag-form button");
  await paneContains("tags", tag);
  assert.equal(await statusMatching(/^tag add /), "tag add " + tag + ": 1 tag(s) in the field");
  await page.click("#hardware button[data-button='0']");
  const status = await statusMatching(/^press 0: (?!\.\.\.)/);
  const typed = handheld.cli("typed").text;
  assert.equal(status, "press 0: scanned, RfidEndScan 1 (tag read), typed " + JSON.stringify(typed));
  assert.ok(typed.includes(tag), typed);
  await paneContains("typed", tag);
  await paneContains("events", "RfidEndScan 1");
  await noErrorShown();
});

test("the scan button is marked among the four buttons and follows the setting", async () => {
  const marked = () => page.$$eval("#hardware button", buttons => buttons.filter(b => b.classList.contains("scan"))
                                                                          .map(b => b.dataset.button + " " + b.title));
  await page.waitForFunction(() => document.querySelector("#hardware button.scan") !== null, null, { timeout: waitMs });
  assert.deepEqual(await marked(), ["0 button 0 (the scan button)"]);
  handheld.cli("start");  // brings Tagwright's main status dialog back to the front
  handheld.cli("tap", "1051");
  handheld.cli("tab", "0");
  handheld.cli("tap", "1211");  // button 2 as the scan button
  await page.waitForSelector("#hardware button.scan[data-button='2']", { timeout: waitMs });
  assert.deepEqual(await marked(), ["2 button 2 (the scan button)"]);
  handheld.cli("tap", "1209");
  await page.waitForSelector("#hardware button.scan[data-button='0']", { timeout: waitMs });
  handheld.cli("ok");  // closes the settings sheet
  handheld.cli("ok");  // and sends the main status dialog to the back, so that scans are typed
});

test("the tag and GPS fields are checked before anything is sent", async () => {
  // Each row: a field's input, what is typed, the problem shown (empty: none).
  const rows = [
    ["#tag-id", "E200XYZ", "tag: not hexadecimal"],
    ["#tag-id", "A".repeat(129), "tag: too long (129 digits, at most 128)"],
    ["#tag-id", tag, "tag: already in the field"],
    ["#tag-id", "E2001234", ""],
    ["#latitude", "91", "latitude: outside -90 to 90"],
    ["#latitude", "51.5", ""],
    ["#longitude", "east", "longitude: not a number"],
    ["#longitude", "-180.5", "longitude: outside -180 to 180"],
  ];
  for (const [input, value, problem] of rows) {
    await page.fill(input, value);
    const pane = input === "#tag-id" ? "#tag-problem" : "#gps-problem";
    await page.waitForFunction(([pane, problem]) => document.querySelector(pane).textContent === problem, [pane, problem],
                               { timeout: waitMs });
    assert.equal(await page.$eval(input, element => element.validity.valid), problem === "", value);
  }

  // A bad value is not sent; the status line says why.
  const sent = handheld.actions.length;
  await page.fill("#tag-id", "E200XYZ");
  await page.click("#tag-form button");
  assert.equal(await statusMatching(/not sent/), "tag add E200XYZ: not sent: tag: not hexadecimal");
  await page.click("#gps-form button");
  assert.equal(await statusMatching(/^gps fix/), "gps fix 51.5 -180.5: not sent: longitude: outside -180 to 180");
  assert.equal(handheld.actions.length, sent, JSON.stringify(handheld.actions.slice(sent)));
  assert.deepEqual(handheld.cli("tag", "list").tags, [tag]);
  assert.equal(handheld.cli("hw").gps.fix, null);

  // Good values are.
  await page.fill("#longitude", "-0.125");
  await page.click("#gps-form button");
  assert.equal(await statusMatching(/^gps fix 51.5 -0.125: /), "gps fix 51.5 -0.125: fix 51.5, -0.125");
  await paneContains("gps", "51.5, -0.125");
  await noErrorShown();
});

test("the clock stands where the page sets it and runs again", async () => {
  await page.fill("#clock-time", "2026-12-16T10:20:30");
  await page.click("#clock-form button");
  assert.equal(await statusMatching(/^clock set .*: /), "clock set 2026-12-16 10:20:30: the clock stands at 2026-12-16 10:20:30");
  await paneContains("clock", "stands at 2026-12-16 10:20:30");
  const clock = handheld.cli("clock");
  assert.deepEqual([clock.fixed, clock.local_time], [true, "2026-12-16 10:20:30"]);
  await page.click("#clock-run");
  await statusMatching(/^clock run: the clock runs: /);
  await paneContains("clock", "runs with the host's");
  assert.equal(handheld.cli("clock").fixed, false);
});

test("a hardware fault armed on the page opens its box, which the page answers", async () => {
  await page.selectOption("#fault-name", "tag-read");
  await page.check("#fault-once");
  await page.click("#fault-form button");
  await statusMatching(/^hw fault tag-read --once: armed tag-read /);
  await paneContains("faults", "tag-read");
  assert.deepEqual(handheld.cli("hw").faults.map(f => f.fault), ["tag-read"]);

  await page.click("#hardware button[data-button='0']");
  const status = await statusMatching(/^press 0: (?!\.\.\.)/);
  const box = handheld.cli("boxes").boxes.find(b => b.state === "open");
  assert.ok(box, JSON.stringify(handheld.cli("boxes")));
  assert.equal(status, "press 0: the scan waits in a message box; the box " + JSON.stringify(box.text) + " opened");
  await page.waitForSelector("#boxes li.open button", { timeout: waitMs });
  await page.click("#boxes li.open button:text-is('OK')");
  await statusMatching(/^answer OK: /);
  await page.waitForFunction(() => !document.querySelector("#boxes li.open"), null, { timeout: waitMs });
  await paneContains("boxes", "answered OK");
  await paneContains("events", "RfidEndScan 3 (read error)");
  assert.deepEqual(handheld.cli("hw").faults, []);  // armed once

  // The sounds the programs made, as the command line lists them.
  const sounds = handheld.cli("sounds").sounds;
  assert.ok(sounds.length > 0);
  await page.waitForFunction(count => document.querySelectorAll("#sounds li").length === count, sounds.length,
                             { timeout: waitMs });
  await paneContains("sounds", sounds.at(-1).name);
});

test("with no program running a press is refused, and start says that Tagwright runs", async () => {
  await page.click("#stop");
  await statusMatching(/^stop: Tagwright ended/);
  await page.waitForFunction(() => !document.getElementById("programs").textContent.includes("Tagwright"), null,
                             { timeout: waitMs });
  await page.click("#hardware button[data-button='0']");
  assert.match(await statusMatching(/^press 0: (?!\.\.\.)/), /^press 0: refused: .*(no program running|not running)/);
  assert.equal(await page.locator("#status").getAttribute("class"), "refused");
  await page.click("#start");
  const status = await statusMatching(/^start: (?!\.\.\.)/);
  assert.match(status, /^start: Tagwright runs \(pid \d+\)$/);
});

test("a click while the next picture loads lands where the picture on view shows it", async () => {
  const point = await handheld.pointOf(1056);  // the "Start minimized" check box
  const checked = () => handheld.cli("screen").screen.programs.flatMap(p => p.windows).flatMap(w => w.children)
                                .find(c => c.id === 1056).checked;
  const before = checked();
  // The next picture is held on its way, so that the page shows the one before while it loads.
  let release;
  const held = new Promise(resolve => { release = resolve; });
  await page.route("**/screen.png*", async route => { await held; await route.continue(); });
  try {
    handheld.cli("tap", "1056");
    await page.waitForFunction(() => document.getElementById("screen").naturalWidth === 0, null, { timeout: waitMs });
    await page.mouse.click(point.x, point.y);
    assert.match(await statusMatching(/^tap --at \d+ \d+: /), /: tapped .*1056/);
    assert.equal(checked(), before);
  } finally {
    release();
    await page.waitForFunction(() => document.getElementById("screen").naturalWidth !== 0, null, { timeout: waitMs });
    await page.unroute("**/screen.png*");
  }
});

test("the typed pane wraps and the newest events and log lines stay in view", async () => {
  // A tag of the longest identifier, which no pane is wide enough for, and enough scans that
  // the panes scroll.
  const longTag = "E2".padEnd(128, "0");
  handheld.cli("tag", "clear");
  handheld.cli("tag", "add", longTag);
  handheld.cli("ok");  // the started Tagwright to the back: the home screen takes the keys
  for (let i = 0; i < 5; ++i) assert.equal(handheld.cli("press", "0").outcome, "scanned");
  await paneContains("typed", longTag);
  const scans = handheld.cli("events").events.length;
  await page.waitForFunction(count => document.querySelectorAll("#events li").length === count, scans, { timeout: waitMs });
  const viewOf = () => page.evaluate(() => Object.fromEntries(["typed", "events", "log"].map(id => {
    const pane = document.getElementById(id);
    return [id, { scrolls: pane.scrollHeight > pane.clientHeight, atEnd: pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4,
                  wide: pane.scrollWidth > pane.clientWidth }];
  })));
  let view = await viewOf();
  for (const id of ["typed", "events", "log"]) assert.deepEqual(view[id], { scrolls: true, atEnd: true, wide: false }, id);

  // A picture that loads narrows the panes, and their lines wrap anew, before the scroll event of
  // their last placing arrives: that event finds the end moved away, yet the user did not scroll.
  await page.evaluate(async () => {
    for (const id of ["typed", "events", "log"]) {
      const pane = document.getElementById(id);
      pane.style.width = "60%";
      pane.dispatchEvent(new Event("scroll"));
    }
    for (let frame = 0; frame < 2; ++frame) await new Promise(resolve => requestAnimationFrame(resolve));
  });
  view = await viewOf();
  await page.evaluate(() => { for (const id of ["typed", "events", "log"]) document.getElementById(id).style.width = ""; });
  for (const id of ["typed", "events", "log"]) assert.deepEqual(view[id], { scrolls: true, atEnd: true, wide: false }, "rewrapped " + id);
});

test("the page fits an 800-pixel-wide window", async () => {
  // The long identifier of the test before is in the field, the typed pane and the log.
  const layout = await page.evaluate(() => {
    const width = document.documentElement.clientWidth, outside = [];
    for (const element of document.querySelectorAll("body *")) {
      const box = element.getBoundingClientRect();
      if (box.width && (box.left < 0 || box.right > width)) outside.push(element.tagName + (element.id ? "#" + element.id : ""));
    }
    return { window: window.innerWidth, overflows: document.documentElement.scrollWidth > width, outside };
  });
  assert.deepEqual(layout, { window: 800, overflows: false, outside: [] });
});

test("the page has its icon, and no request failed", async () => {
  assert.equal(await page.evaluate(async () => (await fetch(document.querySelector("link[rel=icon]").href)).status), 200);
  assert.deepEqual(handheld.problems, []);
});
