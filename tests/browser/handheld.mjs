// A fresh handheld with Tagwright running, served by `tagwright-emu serve` and opened in
// Debian's chromium (headless, through playwright-core); shared by the browser test and the
// browser benchmark.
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

export class Handheld {
  constructor() {
    if (!emulator) throw new Error("TAGWRIGHT_EMU names the built tagwright-emu");
    this.device = mkdtempSync(path.join(tmpdir(), "tagwright-browser-"));
    this.env = { ...process.env, TAGWRIGHT_DEVICE: this.device, TAGWRIGHT_TIME_SCALE: "10" };
  }

  // One emulator command with --json; its document.
  cli(...args) {
    return JSON.parse(execFileSync(emulator, ["--json", ...args], { env: this.env, encoding: "utf8" }));
  }

  // init, install, start; serve; the page open in the browser.
  async open() {
    this.cli("init");
    this.cli("install", "--answer", "YES");  // the driver change reboots the handheld
    const start = this.cli("start");
    if (start.state !== "running") throw new Error("Tagwright did not start: " + JSON.stringify(start));
    const url = await this.#serve();
    this.browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
    // The narrowest window the page is made for.
    this.page = await this.browser.newPage({ viewport: { width: 800, height: 900 } });
    this.url = url;
    // What the console would show: requests that failed and errors. A refused action's reply
    // (400, 409) is an answer, not a failure.
    this.problems = [];
    const isAction = address => new URL(address).pathname === "/api/action";
    this.page.on("response", reply => {
      if (reply.status() >= 400 && !isAction(reply.url())) this.problems.push(reply.status() + " " + reply.url());
    });
    // A long poll or a picture left behind by a newer one ends aborted; that is no failure.
    this.page.on("requestfailed", request => {
      if (request.failure()?.errorText !== "net::ERR_ABORTED") this.problems.push("failed " + request.url());
    });
    // The actions the page sent, as {action, args}.
    this.actions = [];
    this.page.on("request", request => {
      if (request.method() === "POST" && isAction(request.url())) this.actions.push(JSON.parse(request.postData()));
    });
    this.page.on("console", message => {
      const where = message.location().url;
      if (message.type() === "error" && !(where && isAction(where))) this.problems.push("console: " + message.text());
    });
    this.page.on("pageerror", error => this.problems.push("page error: " + error.message));
    await this.page.goto(url);
    return this.page;
  }

  // Closes what is open, stops the program and serve, removes the device.
  async close() {
    await this.browser?.close();
    for (const command of ["ok", "stop"]) {  // ok closes a settings sheet, so that stop reaches the exit button
      try {
        this.cli(command);
      } catch {}
    }
    if (this.serve && this.serve.exitCode === null) {
      const ended = new Promise(resolve => this.serve.once("exit", resolve));
      this.serve.kill("SIGTERM");
      await ended;
    }
    rmSync(this.device, { recursive: true, force: true });
  }

  // The centre of the visible control with this id on the screen, from the page's own state.
  async controlCentre(id) {
    return this.page.evaluate(async id => {
      const reply = await (await fetch("/api/state")).json();
      const find = windows => {
        for (const w of windows) {
          if (w.id === id && w.visible) return w;
          const found = find(w.children);
          if (found) return found;
        }
        return null;
      };
      for (const p of reply.screen.programs) {
        const w = find(p.windows);
        if (w) return { x: (w.rect.left + w.rect.right) / 2, y: (w.rect.top + w.rect.bottom) / 2 };
      }
      return null;
    }, id);
  }

  // Where the centre of the control with this id is on the page, in the screen's picture.
  async pointOf(id) {
    const centre = await this.controlCentre(id);
    if (!centre) throw new Error("no control " + id + " on the screen");
    // The scale from a loaded picture, read in the same step that finds it loaded: while the
    // next one loads (the page fetches a new one whenever the screen changes), its natural size
    // reads 0.
    const view = await (await this.page.waitForFunction(() => {
      const img = document.getElementById("screen");
      if (img.naturalWidth === 0) return null;
      const box = img.getBoundingClientRect();
      return { x: box.x, y: box.y, scale: box.width / img.naturalWidth };
    })).jsonValue();
    return { x: view.x + centre.x * view.scale, y: view.y + centre.y * view.scale };
  }

  async clickControl(id) {
    const point = await this.pointOf(id);
    await this.page.mouse.click(point.x, point.y);
  }

  // The title bar's button of the window in front (OK or X), at the right of the shell's bar.
  async clickTitleButton() {
    const screen = await this.page.locator("#screen").boundingBox();
    await this.page.mouse.click(screen.x + screen.width - 24, screen.y + 13);
  }

  // Serves the device on a port of the system's choice; the page's address from serve's first line.
  #serve() {
    this.serve = spawn(emulator, ["serve", "--port", "0"], { env: this.env, stdio: ["ignore", "pipe", "inherit"] });
    return new Promise((resolve, reject) => {
      const lines = createInterface({ input: this.serve.stdout });
      lines.once("line", line => {
        const url = line.match(/http:\/\/127\.0\.0\.1:\d+\//);
        url ? resolve(url[0]) : reject(new Error("serve said: " + line));
      });
      this.serve.once("exit", code => reject(new Error("serve ended with " + code)));
    });
  }
}
