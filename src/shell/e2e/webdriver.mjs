// A small WebDriver client over fetch: just what the suite uses.
import { spawn } from "node:child_process";
import net from "node:net";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function waitFor(what, probe, timeoutMs = 15000, stepMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, stepMs));
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

export class Driver {
  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
    this.log = "";
    child.stdout.on("data", (d) => (this.log += d));
    child.stderr.on("data", (d) => (this.log += d));
  }

  static async start(env) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
    const driver = new Driver(port, child);
    await waitFor("WebKitWebDriver", async () => (await driver.request("GET", "/status")).ready);
    return driver;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60000),
    });
    const json = await response.json();
    if (json.value && json.value.error) {
      const e = new Error(`${json.value.error}: ${json.value.message}`);
      e.webdriver = json.value.error;
      throw e;
    }
    return json.value;
  }

  async newSession(binary, args) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    this.session = `/session/${value.sessionId}`;
    return value;
  }

  get(path) {
    return this.request("GET", this.session + path);
  }
  post(path, body) {
    return this.request("POST", this.session + path, body);
  }
  // Runs a function body in the page; `arguments` holds args.
  run(script, ...args) {
    return this.post("/execute/sync", { script, args });
  }
  // Runs a body whose last argument is the callback that ends it.
  runAsync(script, ...args) {
    return this.post("/execute/async", { script, args });
  }
  async endSession() {
    if (this.session) await this.request("DELETE", this.session);
    this.session = undefined;
  }
  stop() {
    this.child.kill("SIGTERM");
  }
}
