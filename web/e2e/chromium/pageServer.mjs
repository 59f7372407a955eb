// Serves the page to Chromium from the asset table of this build, through
// orvexia-asset-serve: the same files, fallbacks, media types and policy (fresh
// style nonce, script hashes) the agent's web view gets. Loopback only.
import { execFile } from "node:child_process";
import http from "node:http";

function serveOne(tool, path) {
  return new Promise((resolve, reject) => {
    execFile(tool, [path], { encoding: "buffer", maxBuffer: 64 * 1024 * 1024 }, (error, stdout, stderr) => {
      if (error) return reject(new Error(`${tool} ${path}: ${error.message} ${stderr}`));
      const newline = stdout.indexOf(10);
      resolve({ head: JSON.parse(stdout.subarray(0, newline).toString("utf8")), body: stdout.subarray(newline + 1) });
    });
  });
}

export async function startPageServer(tool) {
  const served = [];
  const server = http.createServer(async (req, res) => {
    try {
      const path = new URL(req.url, "http://127.0.0.1").pathname;
      const { head, body } = await serveOne(tool, path);
      served.push({ path, key: head.key });
      let type = head.mime;
      if (type.startsWith("text/") || type === "application/json" || type === "image/svg+xml") type += "; charset=utf-8";
      const headers = { "Content-Type": type, "X-Content-Type-Options": "nosniff", "Cache-Control": "no-store" };
      if (head.csp) headers["Content-Security-Policy"] = head.csp;
      res.writeHead(200, headers);
      res.end(body);
    } catch (e) {
      res.writeHead(500, { "Content-Type": "text/plain" });
      res.end(String(e));
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, served, close: () => new Promise((resolve) => server.close(resolve)) };
}
