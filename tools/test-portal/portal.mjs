#!/usr/bin/env node
// A stateful HTTPS stand-in for the organisation portal, for integration and
// end-to-end tests. Node built-ins only; listens on 127.0.0.1 only.
//
//   node portal.mjs --dir <state folder> [--lifetime <s>] [--window <s>]
//   node portal.mjs --sign <secret b64> <timestamp> <method> <path> <body file>
//
// Serving: generates a test CA and leaves in <dir>/certs (fresh per run), opens
// one TLS port per leaf plus a second origin and a plain http port, all on ports
// the OS picks, and writes them to <dir>/ports.json (written whole, then
// renamed). Every request is appended to <dir>/requests.jsonl. Devices known to
// the portal are those it enrolled plus those in <dir>/devices.json
// ({"<device id>": "<secret b64>"}), read at each request. It exits after the
// lifetime (default 600 s), on SIGTERM, or on GET /__test/shutdown.
//
// --sign prints the v1 signature the portal expects for the given inputs, so
// tests can check fixed vectors against this independent implementation.

import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const sha256Hex = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function signatureV1(secret, timestamp, method, rawPath, body) {
  const text = `${timestamp}\n${method}\n${rawPath}\n${sha256Hex(body)}`;
  return crypto.createHmac('sha256', secret).update(text, 'utf8').digest('base64');
}

if (process.argv.includes('--sign')) {
  const i = process.argv.indexOf('--sign');
  const [secretB64, ts, method, rawPath, bodyFile] = process.argv.slice(i + 1, i + 6);
  const body = bodyFile ? fs.readFileSync(bodyFile) : Buffer.alloc(0);
  process.stdout.write(signatureV1(Buffer.from(secretB64, 'base64'), ts, method, rawPath, body) + '\n');
  process.exit(0);
}

const dir = arg('--dir');
if (!dir) {
  process.stderr.write('usage: portal.mjs --dir <state folder> [--lifetime <s>] [--window <s>]\n');
  process.exit(2);
}
const lifetimeMs = Number(arg('--lifetime', '600')) * 1000;
const windowSeconds = Number(arg('--window', '300'));
fs.mkdirSync(dir, { recursive: true });

// ---------------------------------------------------------------- certificates

const certDir = path.join(dir, 'certs');
fs.mkdirSync(certDir, { recursive: true });
const ossl = (...args) => execFileSync('openssl', args, { cwd: certDir, stdio: ['ignore', 'ignore', 'pipe'] });
const newKey = (name) => ossl('genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:P-256', '-out', `${name}.key`);

newKey('ca');
ossl('req', '-x509', '-new', '-key', 'ca.key', '-sha256', '-days', '2', '-subj', '/CN=Orvexia Test CA',
  '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
  '-out', 'ca.pem');

function leaf(name, { san, days = 2, key = name }) {
  if (!fs.existsSync(path.join(certDir, `${key}.key`))) newKey(key);
  fs.writeFileSync(path.join(certDir, `${name}.ext`),
    `subjectAltName=${san}\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n`);
  ossl('req', '-new', '-key', `${key}.key`, '-subj', '/CN=localhost', '-out', `${name}.csr`);
  // A negative day count gives a certificate whose validity ended before now.
  ossl('x509', '-req', '-in', `${name}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key', '-set_serial',
    `0x${crypto.randomBytes(8).toString('hex')}`, '-days', String(days), '-sha256', '-extfile', `${name}.ext`,
    '-out', `${name}.pem`);
  return {
    key: fs.readFileSync(path.join(certDir, `${key}.key`)),
    cert: fs.readFileSync(path.join(certDir, `${name}.pem`)),
  };
}

const localSan = 'DNS:localhost,IP:127.0.0.1';
const leaves = {
  good: leaf('good', { san: localSan }),
  otherkey: leaf('otherkey', { san: localSan }),
  // These two share the good leaf's key, so a pin alone would accept them: the
  // host-name and validity checks must run first.
  wronghost: leaf('wronghost', { san: 'DNS:wrong-host.example', key: 'good' }),
  expired: leaf('expired', { san: localSan, days: -1, key: 'good' }),
};

function spkiPin(certPem) {
  const der = crypto.createPublicKey(certPem).export({ type: 'spki', format: 'der' });
  return sha256Hex(der);
}

// --------------------------------------------------------------------- state

const requestLog = path.join(dir, 'requests.jsonl');
const enrolled = new Map(); // device id -> secret (Buffer)
const failCounters = new Map();
let nextDevice = 1;

function knownSecret(deviceId) {
  if (enrolled.has(deviceId)) return enrolled.get(deviceId);
  try {
    const devices = JSON.parse(fs.readFileSync(path.join(dir, 'devices.json'), 'utf8'));
    if (typeof devices[deviceId] === 'string') return Buffer.from(devices[deviceId], 'base64');
  } catch { /* no file yet */ }
  return null;
}

function verifySignature(req, body) {
  const id = req.headers['x-orvexia-device-id'];
  const ts = req.headers['x-orvexia-timestamp'];
  const sig = req.headers['x-orvexia-signature'];
  const version = req.headers['x-orvexia-signature-version'];
  if (id === undefined || ts === undefined || sig === undefined || version === undefined) return 'missing';
  if (version !== 'v1') return 'bad-version';
  const secret = knownSecret(id);
  if (!secret) return 'unknown-device';
  if (!/^\d+$/.test(ts) || Math.abs(Date.now() / 1000 - Number(ts)) > windowSeconds) return 'stale';
  // The path exactly as it arrived, before any decoding; the query is not signed.
  const rawPath = req.url.split('?')[0];
  const expected = Buffer.from(signatureV1(secret, ts, req.method, rawPath, body));
  const given = Buffer.from(sig);
  return expected.length === given.length && crypto.timingSafeEqual(expected, given) ? 'valid' : 'invalid';
}

// ------------------------------------------------------------------ handlers

function reply(res, status, body, headers = {}) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body ?? '');
  res.writeHead(status, { 'Content-Length': bytes.length, ...headers });
  res.end(bytes);
}
const json = (res, status, value) => reply(res, status, JSON.stringify(value), { 'Content-Type': 'application/json' });

function handle(server, req, res, body, record) {
  const url = new URL(req.url, `https://${req.headers.host ?? '127.0.0.1'}`);
  const q = url.searchParams;
  const parts = url.pathname.split('/').filter(Boolean);

  if (url.pathname.startsWith('/__test/')) {
    const what = parts[1];
    switch (what) {
      case 'status': // /__test/status/<code>?body=<text>
        return reply(res, Number(parts[2]), q.get('body') ?? '', q.has('location') ? { Location: q.get('location') } : {});
      case 'redirect': { // /__test/redirect/<hops left>[?final=<status>]
        const left = Number(parts[2]);
        if (left <= 0) return reply(res, Number(q.get('final') ?? 200), 'redirects done');
        return reply(res, Number(q.get('code') ?? 302), '', { Location: `/__test/redirect/${left - 1}${url.search}` });
      }
      case 'redirect-to': // /__test/redirect-to?url=<absolute URL>&code=<3xx>
        return reply(res, Number(q.get('code') ?? 302), '', { Location: q.get('url') });
      case 'delay': // /__test/delay/<ms>: headers only after the delay
        return setTimeout(() => reply(res, 200, 'late'), Number(parts[2]));
      case 'drop': // accept, read the request, close without an answer
        return req.socket.destroy();
      case 'reset': { // a TCP reset (on the raw socket under TLS)
        const raw = req.socket._parent ?? req.socket;
        return raw.resetAndDestroy ? raw.resetAndDestroy() : raw.destroy();
      }
      case 'truncate': // headers promise 100 bytes, 10 arrive, then the connection ends
        res.writeHead(200, { 'Content-Length': 100 });
        res.write('0123456789');
        return setTimeout(() => req.socket.destroy(), 50);
      case 'stall-body': // headers at once, the body only after <ms>
        res.writeHead(200, { 'Content-Length': 4 });
        res.flushHeaders();
        return setTimeout(() => res.end('done'), Number(parts[2]));
      case 'fail-first': { // /__test/fail-first/<k>/<id>: drop the first k requests of <id>
        const key = parts[3] ?? '';
        const n = failCounters.get(key) ?? 0;
        failCounters.set(key, n + 1);
        if (n < Number(parts[2])) return req.socket.destroy();
        return reply(res, 200, `ok after ${n}`);
      }
      case 'bytes': // /__test/bytes/<hex>: the body as these exact bytes
        return reply(res, 200, Buffer.from(parts[2] ?? '', 'hex'), { 'Content-Type': 'text/plain' });
      case 'large': // /__test/large/<n>: n bytes of a fixed pattern
        return reply(res, 200, Buffer.alloc(Number(parts[2]), 'orvexia-'));
      case 'echo':
        return json(res, 200, record);
      case 'shutdown':
        reply(res, 200, 'bye');
        return setTimeout(() => process.exit(0), 10);
      default:
        return reply(res, 404, 'no such test endpoint');
    }
  }

  if (url.pathname === '/api/agent/enroll' && req.method === 'POST') {
    let doc;
    try { doc = JSON.parse(body.toString('utf8')); } catch { return json(res, 400, { error: 'invalid json' }); }
    if (!doc || doc.enrollment_token === 'invalid') return json(res, 401, { error: 'invalid token' });
    const deviceId = `dev-${process.pid}-${nextDevice++}`;
    const secret = crypto.randomBytes(32);
    enrolled.set(deviceId, secret);
    return json(res, 200, { deviceId, agentSecret: secret.toString('base64') });
  }

  if (url.pathname.startsWith('/api/agent/')) {
    if (record.signature !== 'valid') return json(res, 401, { error: `signature ${record.signature}` });
    if (url.pathname === '/api/agent/device') {
      return json(res, 200, { deviceId: req.headers['x-orvexia-device-id'], registered: true, server });
    }
    return json(res, 200, { ok: true, path: url.pathname });
  }

  if (url.pathname.startsWith('/client/')) {
    const auth = req.headers.authorization ?? '';
    if (!auth.startsWith('Bearer ')) return json(res, 401, { error: 'bearer token required' });
    if (Object.keys(req.headers).some((h) => h.startsWith('x-orvexia-'))) {
      return json(res, 400, { error: 'device headers on a manager path' });
    }
    return json(res, 200, { ok: true, path: url.pathname });
  }

  return reply(res, 404, 'not found');
}

function listener(server) {
  return (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const record = {
        time: Date.now(),
        server,
        method: req.method,
        target: req.url,
        headers: req.rawHeaders,
        body: body.toString('base64'),
        tls: req.socket.getProtocol ? req.socket.getProtocol() : null,
        signature: req.url.startsWith('/api/agent/') && !req.url.startsWith('/api/agent/enroll')
          ? verifySignature(req, body) : 'not-checked',
      };
      fs.appendFileSync(requestLog, JSON.stringify(record) + '\n');
      try {
        handle(server, req, res, body, record);
      } catch (e) {
        reply(res, 500, String(e));
      }
    });
  };
}

// ------------------------------------------------------------------- servers

const servers = {};
function listen(name, make) {
  return new Promise((resolve) => {
    const s = make(listener(name));
    s.keepAliveTimeout = 5000;
    s.listen(0, '127.0.0.1', () => {
      servers[name] = s.address().port;
      resolve();
    });
  });
}

const tlsOptions = (leafName) => ({ ...leaves[leafName], minVersion: 'TLSv1.2', noDelay: true });
await listen('good', (l) => https.createServer(tlsOptions('good'), l));
await listen('origin2', (l) => https.createServer(tlsOptions('good'), l));
await listen('otherkey', (l) => https.createServer(tlsOptions('otherkey'), l));
await listen('wronghost', (l) => https.createServer(tlsOptions('wronghost'), l));
await listen('expired', (l) => https.createServer(tlsOptions('expired'), l));
await listen('http', (l) => http.createServer({ noDelay: true }, l));

const info = {
  pid: process.pid,
  ports: servers,
  ca: path.join(certDir, 'ca.pem'),
  pins: { good: spkiPin(leaves.good.cert), otherkey: spkiPin(leaves.otherkey.cert) },
  requests: requestLog,
};
const portsFile = path.join(dir, 'ports.json');
fs.writeFileSync(`${portsFile}.tmp`, JSON.stringify(info, null, 2));
fs.renameSync(`${portsFile}.tmp`, portsFile);

// A bounded life, whatever happens to whoever started us.
setTimeout(() => process.exit(0), lifetimeMs);
process.on('SIGTERM', () => process.exit(0));
process.on('SIGINT', () => process.exit(0));
