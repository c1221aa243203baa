// Benchmark (run by hand, not a test): a click on the live page's picture until the browser has
// loaded the changed picture, in Debian's chromium. Prints the median and the 90th percentile.
//   TAGWRIGHT_EMU=build/default/tools/emulator/tagwright-emu node tests/browser/tap_bench.mjs
import { Handheld } from "./handheld.mjs";

const rounds = 40;
const handheld = new Handheld();
try {
  const page = await handheld.open();
  await page.waitForFunction(() => document.getElementById("screen").naturalWidth > 0);
  // The "Start minimized" check box: every click changes the picture.
  const point = await handheld.pointOf(1056);
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const loaded = page.evaluate(() => new Promise(resolve => {
      const start = performance.now();
      document.getElementById("screen").addEventListener("load", () => resolve(performance.now() - start), { once: true });
    }));
    await page.mouse.click(point.x, point.y);
    times.push(await loaded);
  }
  times.sort((a, b) => a - b);
  const at = q => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(1);
  console.log(`click to changed picture loaded, ${rounds} clicks: median ${at(0.5)} ms, 90th percentile ${at(0.9)} ms`);
} finally {
  await handheld.close();
}
